/*
 * Checks how activity entries reach a model's grid and its subscribers. Each write puts a row with
 * time, type and message right under the header, newest first. The grid keeps at most 1000
 * entries, and clearing it leaves only the header. Other listeners get every entry until they
 * unsubscribe, or for a model, until it is destroyed.
 */
#include <gtest/gtest.h>

#include "shell/main_model.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

class ActivityLogTest : public test::ProgramDirTest {
 protected:
  void SetUp() override {
    ProgramDirTest::SetUp();
    model.ShowActivityOf(activity);
    model.fgSysLog.Reset(3, 1);
    model.fgSysLog.SetFormatString("時間|類型|訊息");
  }
  ActivityLog activity;
  ServiceState state;
  MainModel model{state};
};

// Both writes fall in the same second, so row order follows write order, not time.
TEST_F(ActivityLogTest, EntriesGoOnTopWithTimeTypeAndMessage) {
  clock.Set({2024, 1, 31, 8, 5, 9});
  activity.Write("START", "first");
  activity.Write("資料轉入", "");
  ASSERT_EQ(model.fgSysLog.Rows(), 3);
  EXPECT_EQ(model.fgSysLog.TextMatrix(0, 0), "時間");
  EXPECT_EQ(model.fgSysLog.TextMatrix(0, 2), "訊息");
  // The time column is written as "yyyy/mm/dd hh:mm:ss".
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 0), "2024/01/31 08:05:09");
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 1), "資料轉入");  // same second: newest first
  // An empty message still makes a row, with an empty cell.
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 2), "");
  EXPECT_EQ(model.fgSysLog.TextMatrix(2, 1), "START");
  EXPECT_EQ(model.fgSysLog.TextMatrix(2, 2), "first");
}

TEST_F(ActivityLogTest, KeepsAtMostMaxLogRowsEntriesDroppingTheOldest) {
  // 1001 writes exceed the 1000-entry cap by one, so entry "1" is dropped and "2" ends up in the
  // last row.
  for (int i = 1; i <= 1001; ++i) activity.Write("T", std::to_string(i));
  EXPECT_EQ(model.fgSysLog.Rows(), 1001);  // header + 1000
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 2), "1001");
  EXPECT_EQ(model.fgSysLog.TextMatrix(1000, 2), "2");
  activity.Write("T", "1002");
  EXPECT_EQ(model.fgSysLog.Rows(), 1001);
  // Each later write pushes the oldest entry out, here "2".
  EXPECT_EQ(model.fgSysLog.TextMatrix(1000, 2), "3");
}

TEST_F(ActivityLogTest, ClearKeepsTheHeaderAndCountsAgainFromZero) {
  activity.Write("T", "a");
  activity.Write("T", "b");
  // Clearing leaves row 0 only, so the next entry lands in row 1 again.
  model.cmdClear_Click();
  ASSERT_EQ(model.fgSysLog.Rows(), 1);
  EXPECT_EQ(model.fgSysLog.TextMatrix(0, 1), "類型");
  activity.Write("T", "c");
  ASSERT_EQ(model.fgSysLog.Rows(), 2);
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 2), "c");
}

TEST_F(ActivityLogTest, EveryListenerHearsEachEntryUntilItLeaves) {
  clock.Set({2024, 1, 31, 8, 5, 9});
  std::vector<std::string> printed;
  // The listener builds its line from the entry's time, type and message fields; Subscribe returns
  // the handle that Unsubscribe needs.
  const int printer = activity.Subscribe([&](const ActivityEntry& e) {
    printed.push_back(e.time + "  " + e.type + "  " + e.message);
  });
  {
    ServiceState secondState;
    MainModel second{secondState};
    // A second model listening to the same log gets the entry in its own grid as well.
    second.ShowActivityOf(activity);
    activity.Write("START", "a");
    EXPECT_EQ(second.fgSysLog.TextMatrix(1, 2), "a");
  }  // a model that goes stops listening
  // The second model is gone by now, so this write must not reach it; the printer still hears it.
  activity.Write("連線", "b");
  activity.Unsubscribe(printer);
  activity.Write("T", "c");
  EXPECT_EQ(printed, (std::vector<std::string>{"2024/01/31 08:05:09  START  a",
                                               "2024/01/31 08:05:09  連線  b"}));
  EXPECT_EQ(model.fgSysLog.Rows(), 4);  // the window's grid heard all three
}

TEST_F(ActivityLogTest, StatusPanelClickEmptiesIt) {
  state.status.caption = "x";
  // A click on the status panel clears the caption in the shared ServiceState.
  model.elaMsg_Click();
  EXPECT_EQ(state.status.caption, "");
}

}  // namespace
}  // namespace tovrak
