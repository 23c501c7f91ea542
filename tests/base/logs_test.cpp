/*
 * LogError appends a CP950 entry to the error file, and ReportError does the same and also beeps
 * and shows a warning box through the fixture's recording ui. WriteLog appends timestamped lines
 * to the log file or to a file it is given. PurgeLog and PurgeErrLog delete a log file that is
 * over a size limit. The fixture's clock fixes the time that appears in each entry.
 */
#include "base/logs.h"

#include <gtest/gtest.h>

#include "base/cp950.h"
#include "base/global_settings.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

using test::Slurp;
using test::Spit;

class LogsTest : public test::ProgramDirTest {};

// An entry has a timestamp line in YY/MM/DD form with a trailing space, the procedure name in
// parentheses, the error number, then the message on its own line indented by five spaces, and a
// closing blank line, all ending in CRLF.
const std::string kEntry5 =
    "**記錄時間 - 24/01/31, 13:45:07 \r\n"
    "處理程序: (DBDateDisp)\r\n"
    "執行錯誤, 代碼: 5\r\n"
    "訊息: \r\n"
    "     Invalid procedure call\r\n"
    "\r\n";

// LogError only writes: it shows no box and makes no beep.
TEST_F(LogsTest, LogErrorWritesTheEntryInCp950FromTheFirstByte) {
  LogError("DBDateDisp", {5, "Invalid procedure call"});
  EXPECT_EQ(Slurp(GlobalSettings.ErrFile), ToCp950(kEntry5));
  EXPECT_TRUE(ui.warnings.empty());
  EXPECT_EQ(ui.beeps, 0);
}

TEST_F(LogsTest, EntriesAppendAndKeepChineseLabelsNegativeNumbersAndEmptyText) {
  LogError("DBDateDisp", {5, "Invalid procedure call"});
  // A Chinese procedure name passes through, a negative number keeps its sign, and an empty
  // message still leaves the five-space indented line.
  LogError("匯入訂單", {-2147217900, ""});
  const std::string second =
      "**記錄時間 - 24/01/31, 13:45:07 \r\n處理程序: (匯入訂單)\r\n"
      "執行錯誤, 代碼: -2147217900\r\n訊息: \r\n     \r\n\r\n";
  EXPECT_EQ(Slurp(GlobalSettings.ErrFile), ToCp950(kEntry5 + second));
}

TEST_F(LogsTest, ReportErrorAlsoBeepsAndShowsTheBodyInAWarningBox) {
  ReportError("DBDateDisp", {5, "Invalid procedure call"});
  EXPECT_EQ(Slurp(GlobalSettings.ErrFile), ToCp950(kEntry5));
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_EQ(ui.warnings[0].title, "自動接收服務");
  // The box text is the entry without its timestamp line.
  EXPECT_EQ(ui.warnings[0].text, kEntry5.substr(kEntry5.find("處理程序")));
  EXPECT_EQ(ui.beeps, 1);
  EXPECT_EQ(ui.cursorRestores, 1);
}

// A failed write to the error log is swallowed, and ReportError still shows its box.
TEST_F(LogsTest, UnwritableErrorLogStaysSilentButTheBoxStillShows) {
  GlobalSettings.ErrFile = dir / "no-such-dir/Tovrak.ERR";
  LogError("x", {1, "y"});
  ReportError("x", {1, "y"});
  EXPECT_EQ(ui.warnings.size(), 1u);
}

TEST_F(LogsTest, WriteLogLineFormat) {
  // Each line is "YYYY-MM-DD HH:MM:SS => " followed by the text and CRLF; line breaks inside the
  // text are kept, and continuation lines get no prefix.
  clock.Set({2024, 3, 2, 9, 5, 3});
  WriteLog("abc");
  WriteLog("多行\r\n第二行");
  EXPECT_EQ(Slurp(GlobalSettings.LogFile),
            ToCp950("2024-03-02 09:05:03 => abc\r\n2024-03-02 09:05:03 => 多行\r\n第二行\r\n"));
  // The optional second argument sends the line to another file; this text is ASCII, so its CP950
  // bytes are the same as the text.
  WriteLog("elsewhere", dir / "other.log");
  EXPECT_EQ(Slurp(dir / "other.log"), "2024-03-02 09:05:03 => elsewhere\r\n");
}

// Only the first line's length counts here: 1001 characters followed by a second line is reported
// as 1001. The cut is made at 1000 characters, not bytes. Up to 1000 the line is left whole;
// beyond that, its first 1000 characters are followed by the total length.
TEST_F(LogsTest, AHugeLineIsQuotedByItsFirstThousandCharactersAndItsLength) {
  const auto chars = [](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += "值";
    return s;
  };
  struct Case {
    size_t length;
    std::string quoted;
  } cases[] = {
      {999, chars(999)},
      {1000, chars(1000)},
      {1001, chars(1000) + "...(共 1001 字元)"},
      {100000, chars(1000) + "...(共 100000 字元)"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(GlobalSettings.LogFile);
    std::filesystem::remove(GlobalSettings.ErrFile);
    WriteLog(chars(c.length) + "\r\n第二行");
    EXPECT_EQ(Slurp(GlobalSettings.LogFile),
              ToCp950("2024-01-31 13:45:07 => " + c.quoted + "\r\n第二行\r\n"))
        << c.length;
    // A long message in an error entry is shortened the same way.
    LogError("x", {1, chars(c.length)});
    EXPECT_NE(Slurp(GlobalSettings.ErrFile).find(ToCp950("     " + c.quoted + "\r\n")),
              std::string::npos)
        << c.length;
  }
}

// A failed write to the log is itself reported in the error log under the procedure name WriteLog.
TEST_F(LogsTest, WriteLogToAMissingDirectoryLeavesAnErrorEntry) {
  WriteLog("abc", dir / "missing/x.log");
  const std::string err = Slurp(GlobalSettings.ErrFile);
  EXPECT_NE(err.find(ToCp950("處理程序: (WriteLog)")), std::string::npos) << err;
}

// The limit is a count of kilobytes given as text, and a file is deleted only when it is strictly
// over it. The default of 100 keeps 102400 bytes, and "500" keeps 512000. An unreadable limit such
// as "abc" acts as 0, so a 1-byte file goes and an empty one stays.
TEST_F(LogsTest, PurgeDeletesOnlyLogsOverTheLimit) {
  struct Case {
    size_t size;
    const char* limit;  // nullptr: the default of 100
    bool kept;
  } cases[] = {
      {102400, nullptr, true}, {102401, nullptr, false}, {512000, "500", true},
      {512001, "500", false},  {1, "abc", false},        {0, "abc", true},
  };
  for (const Case& c : cases) {
    Spit(GlobalSettings.LogFile, std::string(c.size, 'x'));
    Spit(GlobalSettings.ErrFile, std::string(c.size, 'x'));
    if (c.limit) {
      PurgeLog(std::string_view(c.limit));
      PurgeErrLog(std::string_view(c.limit));
    } else {
      PurgeLog();
      PurgeErrLog();
    }
    EXPECT_EQ(std::filesystem::exists(GlobalSettings.LogFile), c.kept) << c.size;
    EXPECT_EQ(std::filesystem::exists(GlobalSettings.ErrFile), c.kept) << c.size;
  }
  std::filesystem::remove(GlobalSettings.LogFile);
  // PurgeLog also accepts a number as its limit.
  PurgeLog(0.0);  // a missing file is no error
}

}  // namespace
}  // namespace tovrak
