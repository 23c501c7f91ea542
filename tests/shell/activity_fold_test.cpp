// The activity grid folds an outcome repeated for the same file into one
// line with its count, and tells failures and routine lines apart.
#include <gtest/gtest.h>

#include <vector>

#include "shell/activity_filter.h"
#include "shell/main_model.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

// kFailA and kOkA are a failure and a success for the same file, kFailB is a failure for another
// file, and kDone and kCopy are routine messages. Together they show that a repeat folds only
// while the outcome for its file stays the same.
const std::string kFailA = "PO訂單轉入失敗, 檔名:PO240506S012-1.txt";
const std::string kOkA = "成功轉入PO訂單,檔名:PO240506S012-1.txt";
const std::string kFailB = "PT訂單取貨檔轉入失敗, 檔名:PT240506S007-1.txt";
const std::string kDone = "該檔案已轉過";
const std::string kCopy = "將變價檔移至FTP下載目錄中,檔名/srv/ftp/Update/PC240506.txt";

// One write to the activity log: type ends up in grid column 1 and message in column 2.
struct Line {
  std::string type, message;
};

// Rows are compared as a whole vector, so an extra or missing grid line fails the case; name is
// shown through SCOPED_TRACE.
struct FoldCase {
  const char* name;
  std::vector<Line> entries;      // one a minute from 2024/05/06 08:00:00
  std::vector<std::string> rows;  // the grid, newest first: "time|type|message"
};

class ActivityFoldTest : public test::ProgramDirTest {
 protected:
  void SetUp() override {
    ProgramDirTest::SetUp();
    model.ShowActivityOf(activity);
    // The three header names make columns 0 to 2, which are the ones Rows() reads.
    model.fgSysLog.SetFormatString("時間|類型|訊息");
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    // Rows() skips the fixed header rows and drops the first 11 characters of the time cell, the
    // "yyyy/mm/dd " part, so a time of "2024/05/06 08:00:00" compares as "08:00:00".
    const Grid& g = model.fgSysLog;
    for (int r = g.FixedRows(); r < g.Rows(); ++r)
      out.push_back(g.TextMatrix(r, 0).substr(11) + "|" + g.TextMatrix(r, 1) + "|" +
                    g.TextMatrix(r, 2));
    return out;
  }
  // Members are built in declaration order, so state exists before model takes it, and model is
  // destroyed before the activity log it listens to.
  ActivityLog activity;
  ServiceState state;
  MainModel model{state};
};

TEST_F(ActivityFoldTest, RepeatedOutcomesOfAFileFoldIntoOneLineAndAChangeShowsAgain) {
  // Case one traced: three equal failures at 08:00, 08:01 and 08:02 leave one row at the first
  // time. Its suffix counts the repeats after the first (2) and gives the last time (08:02:00).
  const std::vector<FoldCase> cases = {
      {"a failure retried every pass",
       {{"資料轉入", kFailA}, {"資料轉入", kFailA}, {"資料轉入", kFailA}},
       {"08:00:00|資料轉入|" + kFailA + " (重複 2 次,最後 08:02:00)"}},
      {"the file imported at last after failing",
       {{"資料轉入", kFailA}, {"資料轉入", kFailA}, {"資料轉入", kOkA}},
       {"08:02:00|資料轉入|" + kOkA, "08:00:00|資料轉入|" + kFailA + " (重複 1 次,最後 08:01:00)"}},
      {"a failure after a success, then failing again",
       {{"資料轉入", kOkA}, {"資料轉入", kFailA}, {"資料轉入", kOkA}, {"資料轉入", kFailA}},
       {"08:03:00|資料轉入|" + kFailA, "08:02:00|資料轉入|" + kOkA, "08:01:00|資料轉入|" + kFailA,
        "08:00:00|資料轉入|" + kOkA}},
      {"two files interleaved",
       {{"資料轉入", kFailA}, {"資料轉入", kFailB}, {"資料轉入", kFailA}, {"資料轉入", kFailB}},
       {"08:01:00|資料轉入|" + kFailB + " (重複 1 次,最後 08:03:00)",
        "08:00:00|資料轉入|" + kFailA + " (重複 1 次,最後 08:02:00)"}},
      {"messages without a file fold with their own kind only",
       {{"資料轉入", kDone}, {"資料轉入", kCopy}, {"資料轉入", kDone}, {"資料轉入", kCopy}},
       {"08:01:00|資料轉入|" + kCopy + " (重複 1 次,最後 08:03:00)",
        "08:00:00|資料轉入|" + kDone + " (重複 1 次,最後 08:02:00)"}},
      {"the same message of another type is another line",
       {{"連線", "連線POS主機資料庫失敗!"}, {"資料轉入", "連線POS主機資料庫失敗!"}},
       {"08:01:00|資料轉入|連線POS主機資料庫失敗!", "08:00:00|連線|連線POS主機資料庫失敗!"}},
      {"a start of the service begins afresh",
       {{"連線", "連線POS主機資料庫失敗!"},
        {"START", "服務已啟動"},
        {"連線", "連線POS主機資料庫失敗!"}},
       {"08:02:00|連線|連線POS主機資料庫失敗!", "08:01:00|START|服務已啟動",
        "08:00:00|連線|連線POS主機資料庫失敗!"}},
  };
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the grid between cases keeps a case's first line from folding into the last line of
    // the case before.
    model.cmdClear_Click();
    // Entries come one minute apart from 08:00:00, so the fourth entry is stamped 08:03:00.
    clock.Set({2024, 5, 6, 8, 0, 0});
    for (const Line& e : c.entries) {
      activity.Write(e.type, e.message);
      // The clock moves after each write, so the first entry keeps the case's start time.
      clock.Advance(60);
    }
    EXPECT_EQ(Rows(), c.rows);
  }
}

// 23:59:30 plus 60 seconds is 00:00:30 on the next day. A last time on a day other than the line's
// own shows its full date.
TEST_F(ActivityFoldTest, ARepetitionOnAnotherDayShowsItsDateAndAClearedLineIsNotFoldedInto) {
  clock.Set({2024, 5, 6, 23, 59, 30});
  activity.Write("資料轉入", kDone);
  clock.Advance(60);
  activity.Write("資料轉入", kDone);
  EXPECT_EQ(Rows(), std::vector<std::string>{"23:59:30|資料轉入|" + kDone +
                                             " (重複 1 次,最後 2024/05/07 00:00:30)"});
  model.cmdClear_Click();
  // No clock advance before this write, so it is stamped 00:00:30 and stands alone because the
  // folded line was cleared.
  activity.Write("資料轉入", kDone);
  EXPECT_EQ(Rows(), std::vector<std::string>{"00:00:30|資料轉入|" + kDone});
}

// The classifiers are free functions, so no model or grid is needed.
TEST(ActivityFilterTest, FailuresAndRoutineLinesAreToldApart) {
  struct Case {
    std::string type, message;
    bool failure, routine;
  };
  // No case is both failure and routine. A fold suffix leaves the classification unchanged, a
  // success is neither, and the START line is neither.
  const std::vector<Case> cases = {
      {"資料轉入", kFailA, true, false},
      {"資料轉入", kFailA + " (重複 3 次,最後 08:03:00)", true, false},
      {"資料轉入", kOkA, false, false},
      {"資料轉入", "SE資料檔轉入失敗,檔名:SE240505S012.txt", true, false},
      {"資料轉入", "更新Menu作業失敗.", true, false},
      {"資料轉入", "客戶檔轉入成功", false, false},
      {"資料轉入", "FTP目錄未設定或設定錯誤,檔名:PC240506.txt", true, false},
      {"資料轉入", "PO訂單配送資料無法寫入資料庫,檔案保留待下次轉入, 檔名:PO1.txt", true, false},
      {"連線", "連線分店資料庫失敗!", true, false},
      {"訂單轉銷售", "無法將2024/05/05的訂單轉入銷售檔,連線恢復後補轉", true, false},
      {"資料轉入", kDone, false, true},
      {"資料轉入", kDone + " (重複 9 次,最後 08:09:00)", false, true},
      {"資料轉入", kCopy, false, true},
      {"資料轉入", "將類別更新檔移至FTP下載目錄中,檔名/srv/ftp/Update/CG240506.txt", false, true},
      {"START", "服務已啟動...(2024/05/06 08:00:00)", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(IsFailureLine(c.type, c.message), c.failure);
    EXPECT_EQ(IsRoutineLine(c.type, c.message), c.routine);
    // All shows every line, HideRoutine shows exactly the non-routine lines, and FailuresOnly
    // shows exactly the failures.
    EXPECT_TRUE(ShowsLine(ActivityFilter::All, c.type, c.message));
    EXPECT_EQ(ShowsLine(ActivityFilter::HideRoutine, c.type, c.message), !c.routine);
    EXPECT_EQ(ShowsLine(ActivityFilter::FailuresOnly, c.type, c.message), c.failure);
  }
}

}  // namespace
}  // namespace tovrak
