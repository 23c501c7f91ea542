// The process-wide settings record, filled once at start-up by InitGlobal
// from the settings INI file and the operating system, and the machine's
// identity.
#pragma once

#include <string>

namespace tovrak {

struct GlobalSettingsRecord {
  std::string IniFile;   // settings INI file
  std::string LogFile;   // trace log
  std::string ErrFile;   // error log
  std::string CustName;  // customer name shown in message windows
  std::string CorpName;
  std::string Calendar;  // date display form
  std::string DateSep;   // separator of the named date forms
  std::string LogoFile;
  std::string UserID;        // user column of the application log
  std::string ComputerName;  // machine column of the application log
  std::string AmtFmt;
  std::string CaptionFile;
};

// Empty until InitGlobal runs; nothing else writes it (tests reset it).
extern GlobalSettingsRecord GlobalSettings;

// Fills GlobalSettings: makes the executable's directory current, builds the
// three paths (iniDir + "/" + iniName, and the executable's name with ".LOG"
// and ".ERR" in logDir, or in iniDir when logDir is empty; the separator is
// put in even when iniDir ends with one),
// purges logs over 100 KB and reads the general keys of section "PARAM"
// through the settings table (ReadSettings: the defaults stand there and
// nothing is written; DefUserID becomes UserID). A failure is reported with
// ReportError("InitGlobal")
// and leaves the fields not yet filled empty.
void InitGlobal(const std::string& iniName, const std::string& iniDir,
                const std::string& logDir = "");

// The computer's host name; empty when the system gives none.
std::string GetPCName();
// The login name of the process owner; empty when the system gives none.
std::string GetLoginName();

}  // namespace tovrak
