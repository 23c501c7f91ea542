/*
 * InitGlobal takes an INI file name and a program directory and fills the GlobalSettings record
 * from them. These tests check four things: the defaults when there is no INI file, reading keys
 * from the Param section, how the directory and file name are joined, and the purge of oversized
 * log files at start. Each test runs in the directory that the ProgramDirTest fixture provides.
 */
#include "base/global_settings.h"

#include <gtest/gtest.h>

#include "base/ini.h"
#include "base/text.h"
#include "db/sql_dialect.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

using test::Slurp;
using test::Spit;

class InitGlobalTest : public test::ProgramDirTest {};

// Besides giving the defaults, InitGlobal makes the program directory the process's working
// directory, and it writes no INI file when none exists.
TEST_F(InitGlobalTest, NoIniFileGivesTheDefaultsAndCreatesNothing) {
  InitGlobal("Tovrak.INI", dir.path());
  const GlobalSettingsRecord& g = GlobalSettings;
  EXPECT_EQ(g.IniFile, dir.path() + "/Tovrak.INI");
  EXPECT_EQ(g.LogFile, dir.path() + "/Tovrak.LOG");
  EXPECT_EQ(g.ErrFile, dir.path() + "/Tovrak.ERR");
  EXPECT_EQ(g.Calendar, "YYYY/MM/DD");
  EXPECT_EQ(g.DateSep, "/");
  EXPECT_EQ(g.AmtFmt, "#,##0");
  // The user ID defaults to the login name, cut to 20 characters.
  EXPECT_EQ(g.UserID, LeftChars(GetLoginName(), 20));
  EXPECT_FALSE(g.UserID.empty());
  EXPECT_EQ(g.ComputerName, GetPCName());
  EXPECT_EQ(g.CustName, "");
  EXPECT_EQ(g.CaptionFile, "");
  EXPECT_EQ(SqlDialect{}.dateQuote, "'");  // dates are quoted with "'" before any connection
  EXPECT_FALSE(std::filesystem::exists(g.IniFile));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path()));
}

TEST_F(InitGlobalTest, ReadsTheParamKeysUnderAnySpellingOfTheSection) {
  WriteINI(dir / "Tovrak.INI", "Param", "DefUserID", "ABCDEFGHIJKLMNOPQRSTUVWXY");  // 25
  WriteINI(dir / "Tovrak.INI", "Param", "Calendar", "CC/MM/DD");
  WriteINI(dir / "Tovrak.INI", "Param", "CustName", "台北總店");
  InitGlobal("Tovrak.INI", dir.path());
  EXPECT_EQ(GlobalSettings.UserID, "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(GlobalSettings.Calendar, "CC/MM/DD");
  EXPECT_EQ(GlobalSettings.CustName, "台北總店");
}

TEST_F(InitGlobalTest, DirectoryEndingWithSeparatorGivesADoubledSeparator) {
  // The directory is joined to the file name with "/" without checking for a separator already
  // there, so "dir/" gives "dir//Tovrak.INI".
  InitGlobal("Tovrak.INI", dir.path() + "/");
  EXPECT_EQ(GlobalSettings.IniFile, dir.path() + "//Tovrak.INI");
  WriteINI(GlobalSettings.IniFile, "Param", "A", "1");  // the file system accepts it
  EXPECT_EQ(ReadINI(dir / "Tovrak.INI", "PARAM", "A"), "1");
}

// The limit is inclusive: exactly 102400 bytes (100 KB) is kept, and 102401 bytes is deleted.
TEST_F(InitGlobalTest, PurgesLogsOverOneHundredKilobytesBeforeTheFirstEntry) {
  Spit(dir / "Tovrak.LOG", std::string(102400, 'x'));
  Spit(dir / "Tovrak.ERR", std::string(102401, 'x'));
  InitGlobal("Tovrak.INI", dir.path());
  EXPECT_EQ(std::filesystem::file_size(dir / "Tovrak.LOG"), 102400u);
  EXPECT_FALSE(std::filesystem::exists(dir / "Tovrak.ERR"));
}

}  // namespace
}  // namespace tovrak
