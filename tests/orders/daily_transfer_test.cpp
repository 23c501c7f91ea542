// The minute of the daily transfer and the wait that follows a transfer
// run in it, with the clock moved by hand.
#include <gtest/gtest.h>

#include "orders/daily_transfer.h"
#include "orders_test_env.h"

namespace tovrak::test {
namespace {

class DailyTransferTest : public OrdersTest {};

TEST_F(DailyTransferTest, AfterATransferInItsMinuteTheRestOfTheMinuteIsWaitedOut) {
  state.settings.POTime = "08:00";
  clock.Set({2024, 1, 31, 8, 0, 0});
  EXPECT_EQ(TransferDay(clock.Now()), "2024/01/30");
  WaitOutTransferMinute(Ctx());
  // Waited in steps of 0.1 s, letting events run, until 08:01:00.
  EXPECT_EQ(clock.Now(), (DateTime{2024, 1, 31, 8, 1, 0}));
  EXPECT_EQ(clock.sleeps, std::vector<long>(600, 100));
  EXPECT_GE(ui.processEvents, 600);
  WaitOutTransferMinute(Ctx());  // out of the minute: nothing to wait for
  EXPECT_EQ(clock.sleeps.size(), 600u);
}

TEST_F(DailyTransferTest, OnlyTheExactMinuteIsTheTransferMinute) {
  const DateTime now{2024, 1, 31, 8, 0, 0};
  for (const char* poTime : {"", "8:00", "08:00:00", "20:00", "07:59"}) {
    state.settings.POTime = poTime;
    EXPECT_FALSE(IsTransferMinute(state.settings, now)) << poTime;
  }
  state.settings.POTime = "08:00";
  EXPECT_TRUE(IsTransferMinute(state.settings, now));
  EXPECT_TRUE(IsTransferMinute(state.settings, DateTime{2024, 1, 31, 8, 0, 59}));
  EXPECT_EQ(TransferDay(DateTime{2024, 3, 1, 8, 0, 0}), "2024/02/29");
}

}  // namespace
}  // namespace tovrak::test
