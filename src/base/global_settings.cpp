/*
 * Fills the process-wide settings record at start-up and reads the machine's host name and the
 * process owner's login name.
 */
#include "base/global_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include "base/app_info.h"
#include "base/errors.h"
#include "base/file_system.h"
#include "base/logs.h"
#include "base/settings.h"

namespace tovrak {

GlobalSettingsRecord GlobalSettings;

void InitGlobal(const std::string& iniName, const std::string& iniDir, const std::string& logDir) {
  GlobalSettingsRecord& g = GlobalSettings;
  try {
    ErrorInfo err;
    // A failure throws, so no path or key gets filled.
    if (!SetCurrentDirectory(App().path, &err)) throw Error(err.number, err.description);

    // The separator goes in even when iniDir already ends with one.
    g.IniFile = iniDir + "/" + iniName;
    const std::string logs = logDir.empty() ? iniDir : logDir;
    g.LogFile = logs + "/" + App().exeName + ".LOG";
    g.ErrFile = logs + "/" + App().exeName + ".ERR";

    PurgeLog(100);
    PurgeErrLog(100);

    // The general keys, with their defaults from the settings table; nothing is written.
    const Settings s = ReadSettings(g.IniFile);
    g.CustName = s.CustName;
    g.CorpName = s.CorpName;
    g.Calendar = s.Calendar;
    g.DateSep = s.DateSep;
    g.LogoFile = s.LogoFile;
    g.UserID = s.DefUserID;
    g.ComputerName = GetPCName();
    g.AmtFmt = s.AmtFmt;
    g.CaptionFile = s.CaptionFile;
  } catch (...) {
    // Every exception, tovrak::Error or not, ends here; fields assigned before it keep their
    // values.
    ReportError("InitGlobal", CurrentError());
  }
}

std::string GetPCName() {
  char buf[256] = {};
  // One byte is held back and the buffer zeroed, so a truncated host name still ends in a
  // terminator.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::string GetLoginName() {
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[1024];
  // A nonzero return is an error and a null result means no entry for the user; either gives an
  // empty name.
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) != 0 || !found) return {};
  return found->pw_name ? found->pw_name : "";
}

}  // namespace tovrak
