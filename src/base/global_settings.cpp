#include "base/global_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include "base/app_info.h"
#include "base/errors.h"
#include "base/file_system.h"
#include "base/ini.h"
#include "base/logs.h"
#include "base/text.h"

namespace tovrak {

GlobalSettingsRecord GlobalSettings;

void InitGlobal(const std::string& iniName, const std::string& iniDir) {
  GlobalSettingsRecord& g = GlobalSettings;
  try {
    ErrorInfo err;
    if (!SetCurrentDirectory(App().path, &err)) throw Error(err.number, err.description);

    // The separator goes in even when iniDir already ends with one.
    g.IniFile = iniDir + "/" + iniName;
    g.LogFile = iniDir + "/" + App().exeName + ".LOG";
    g.ErrFile = iniDir + "/" + App().exeName + ".ERR";

    PurgeLog(100);
    PurgeErrLog(100);

    g.CustName = ReadINI(g.IniFile, "PARAM", "CustName");
    g.CorpName = ReadINI(g.IniFile, "PARAM", "CorpName");
    g.Calendar = ReadINI(g.IniFile, "PARAM", "Calendar");
    if (g.Calendar.empty()) g.Calendar = "YYYY/MM/DD";
    g.DateSep = ReadINI(g.IniFile, "PARAM", "DateSep");
    if (g.DateSep.empty()) g.DateSep = "/";
    g.LogoFile = ReadINI(g.IniFile, "PARAM", "LogoFile");
    // A fixed user id is used as written; the login name is cut to 20 characters.
    g.UserID = ReadINI(g.IniFile, "PARAM", "DefUserID");
    if (g.UserID.empty()) g.UserID = LeftChars(GetLoginName(), 20);
    g.ComputerName = GetPCName();
    g.AmtFmt = ReadINI(g.IniFile, "PARAM", "AmtFmt");
    if (g.AmtFmt.empty()) g.AmtFmt = "#,##0";
    g.CaptionFile = ReadINI(g.IniFile, "PARAM", "CaptionFile");
  } catch (...) {
    ReportError("InitGlobal", CurrentError());
  }
}

std::string GetPCName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::string GetLoginName() {
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[1024];
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) != 0 || !found) return {};
  return found->pw_name ? found->pw_name : "";
}

}  // namespace tovrak
