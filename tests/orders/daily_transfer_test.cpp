// The daily transfer check of the tick, with the clock moved by hand.
#include <gtest/gtest.h>

#include "db/dialect.h"
#include "db/hq_connection.h"
#include "orders/daily_transfer.h"
#include "orders_test_env.h"

namespace tovrak::test {
namespace {

class DailyTransferTest : public OrdersTest {
 protected:
  int Transfers() {
    int n = 0;
    for (const auto& row : ActivityLog())
      if (row[1].starts_with("將")) ++n;
    return n;
  }
};

TEST_F(DailyTransferTest, TransfersOnceInTheMinuteAndWaitsItOut) {
  state.settings.POTime = "08:00";
  clock.Set({2024, 1, 31, 7, 59, 59});
  DailyTransferCheck(Ctx());
  EXPECT_EQ(Transfers(), 0);

  clock.Set({2024, 1, 31, 8, 0, 0});
  DailyTransferCheck(Ctx());
  EXPECT_EQ(Transfers(), 1);
  EXPECT_EQ(ActivityLog().back()[1], "將2024/01/30的訂單轉入銷售檔");
  // Waited in steps of 0.1 s, letting events run, until 08:01:00.
  EXPECT_EQ(clock.Now(), (DateTime{2024, 1, 31, 8, 1, 0}));
  EXPECT_EQ(clock.sleeps, std::vector<long>(600, 100));
  EXPECT_GE(ui.processEvents, 600);

  DailyTransferCheck(Ctx());
  EXPECT_EQ(Transfers(), 1);
  EXPECT_TRUE(ui.warnings.empty());
}

TEST_F(DailyTransferTest, OtherTimesNeverTransfer) {
  clock.Set({2024, 1, 31, 8, 0, 0});
  for (const char* poTime : {"", "8:00", "08:00:00", "20:00"}) {
    state.settings.POTime = poTime;
    DailyTransferCheck(Ctx());
  }
  EXPECT_EQ(Transfers(), 0);
  EXPECT_TRUE(clock.sleeps.empty());
}

}  // namespace
}  // namespace tovrak::test
