#include "shell/scheduler.h"

#include <gtest/gtest.h>

#include <utility>

#include "base/global_settings.h"
#include "db/headquarters.h"
#include "shell/main_model.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

// Drives the scheduler the way the window's timers do, on the test clock:
// the tick fires once a second while model.Timer1 is enabled. The pass
// stand-in takes `passSeconds` and disables and re-arms the tick as the
// real pass does.
class SchedulerTest : public test::ProgramDirTest {
 protected:
  void SetUp() override {
    ProgramDirTest::SetUp();
    model.ShowActivityOf(activity);
    model.InitForm();
    hooks.connectServer = [&](MainModel&) { return connectOk; };
    hooks.serviceWorking = [&](MainModel& m) {
      m.CycleBusy = true;
      m.Timer1 = {0, false};
      passStarts.push_back(seconds);
      if (duringPass) duringPass();
      seconds += passSeconds;
      m.Timer1 = {1000, true};
      m.CycleBusy = false;
    };
    hooks.dailyTransferCheck = [&](MainModel&) {
      ++transferChecks;
      return std::string();
    };
  }
  void RunFor(int total) {
    for (int end = seconds + total; seconds < end;) {
      ++seconds;
      if (model.Timer1.enabled) scheduler->Timer1_Timer();
    }
  }
  void Start() {
    scheduler = std::make_unique<Scheduler>(model, hq, activity, hooks);
    scheduler->cmdStart_Click();
  }

  ActivityLog activity;
  Headquarters hq;
  MainModel model;
  ServiceHooks hooks;
  std::unique_ptr<Scheduler> scheduler;
  bool connectOk = true;
  int seconds = 0, passSeconds = 2, transferChecks = 0;
  std::vector<int> passStarts;
  std::function<void()> duringPass;
};

TEST_F(SchedulerTest, PassesBeginTheCheckIntervalAfterThePreviousOneEnded) {
  struct Case {
    const char* interval;
    std::vector<int> starts;  // with 2-second passes, over 20 seconds
  } cases[] = {
      {"5", {6, 13, 20}},  // first after N + 1, then N after each end
      {"0", {1, 4, 7, 10, 13, 16, 19}},
      {"7.5", {9, 19}},  // a fraction counts as the next whole second
      {"abc", {1, 4, 7, 10, 13, 16, 19}},
  };
  for (const Case& c : cases) {
    seconds = 0;
    passStarts.clear();
    model.settings.CheckInterval = c.interval;
    Start();
    RunFor(20);
    EXPECT_EQ(passStarts, c.starts) << c.interval;
  }
}

TEST_F(SchedulerTest, IntervalsBeyondSixteenBitsAreReached) {
  model.settings.CheckInterval = "40000";
  passSeconds = 0;
  Start();
  RunFor(40001);
  EXPECT_EQ(passStarts, std::vector<int>{40001});
}

TEST_F(SchedulerTest, StartShowsTheRunningLookAndLogsIt) {
  clock.Set({2024, 1, 31, 8, 0, 0});
  Start();
  EXPECT_TRUE(model.IsStarted());
  EXPECT_EQ(model.elaMsg.caption, "服務已啟動...(2024/01/31 08:00:00)");
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 1), "START");
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 2), "服務已啟動...(2024/01/31 08:00:00)");
  EXPECT_TRUE(model.Timer1.enabled);
  EXPECT_EQ(model.Timer1.interval, 1000);
  EXPECT_FALSE(model.TimerStart.enabled);  // a start by hand cancels the automatic one
}

TEST_F(SchedulerTest, FailedStartReturnsToTheStoppedLookAndStaysStopped) {
  connectOk = false;
  scheduler = std::make_unique<Scheduler>(model, hq, activity, hooks);
  scheduler->TimerStart_Timer();
  EXPECT_FALSE(model.IsStarted());
  EXPECT_FALSE(model.Timer1.enabled);
  EXPECT_FALSE(model.TimerStart.enabled);
  EXPECT_EQ(model.fgSysLog.Rows(), 1);  // the connection failure is the connect routine's to log
  EXPECT_NE(test::Slurp(GlobalSettings.LogFile).find("=> TimerStart_Timer\r\n"), std::string::npos);
}

TEST_F(SchedulerTest, AFailedAutomaticStartIsRetriedEveryMinuteUntilItSucceeds) {
  connectOk = false;  // the database is not up yet
  scheduler = std::make_unique<Scheduler>(model, hq, activity, hooks);
  scheduler->TimerStart_Timer();
  EXPECT_FALSE(model.IsStarted());
  EXPECT_EQ(model.elaMsg.caption, "自動啟動失敗,1分鐘後重試");
  EXPECT_TRUE(model.TimerRetry.enabled);
  EXPECT_EQ(model.TimerRetry.interval, 60000);
  scheduler->TimerStart_Timer();  // a minute later, still down: tried again later
  EXPECT_TRUE(model.TimerRetry.enabled);
  connectOk = true;
  scheduler->TimerStart_Timer();
  EXPECT_TRUE(model.IsStarted());
  EXPECT_FALSE(model.TimerRetry.enabled);

  // A start or pause by hand ends the retries; a failed start by hand is not retried.
  const std::function<void()> byHand[] = {[&] { scheduler->cmdStart_Click(); },
                                          [&] { scheduler->cmdStop_Click(); }};
  for (const auto& click : byHand) {
    scheduler->cmdStop_Click();
    connectOk = false;
    scheduler->TimerStart_Timer();
    ASSERT_TRUE(model.TimerRetry.enabled);
    click();
    EXPECT_FALSE(model.TimerRetry.enabled);
    EXPECT_FALSE(model.IsStarted());
  }
}

TEST_F(SchedulerTest, TheLogsArePurgedOnceTheDayHasTurnedWhileTheServiceRuns) {
  clock.Set({2024, 1, 31, 23, 59, 58});
  Start();
  const std::string overLimit(102401, 'x');
  test::Spit(GlobalSettings.LogFile, overLimit);
  test::Spit(GlobalSettings.ErrFile, overLimit);
  scheduler->Timer1_Timer();  // the same day: start-up has purged already
  EXPECT_TRUE(std::filesystem::exists(GlobalSettings.LogFile));
  clock.Advance(2);
  scheduler->Timer1_Timer();
  EXPECT_FALSE(std::filesystem::exists(GlobalSettings.LogFile));
  EXPECT_FALSE(std::filesystem::exists(GlobalSettings.ErrFile));
}

TEST_F(SchedulerTest, PauseIsIgnoredDuringAPassAndWorksAfterIt) {
  model.settings.CheckInterval = "0";
  Start();
  duringPass = [&] { scheduler->cmdStop_Click(); };  // clicked while the pass lets events run
  RunFor(1);
  EXPECT_TRUE(model.IsStarted());
  EXPECT_TRUE(model.Timer1.enabled);
  duringPass = nullptr;
  const long ticks = scheduler->TickCount;
  scheduler->cmdStop_Click();
  EXPECT_FALSE(model.IsStarted());
  EXPECT_FALSE(model.Timer1.enabled);
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 1), "ShutDown");
  EXPECT_EQ(model.elaMsg.caption, "*** Server ShutDown ***");
  EXPECT_EQ(scheduler->TickCount, ticks);  // kept across pause and start
}

TEST_F(SchedulerTest, TheTickIsNeverReenteredFromInsideAPass) {
  model.settings.CheckInterval = "0";
  Start();
  int nested = 0;
  duringPass = [&] {
    if (nested++ == 0) {
      model.Timer1.enabled = true;  // a stray timer event delivered by a nested event loop
      scheduler->Timer1_Timer();
    }
  };
  RunFor(1);
  EXPECT_EQ(passStarts.size(), 1u);
  EXPECT_EQ(transferChecks, 1);
}

TEST_F(SchedulerTest, TheDailyTransferCheckRunsFirstInEveryTick) {
  model.settings.CheckInterval = "3";
  passSeconds = 0;
  Start();
  RunFor(5);
  EXPECT_EQ(transferChecks, 5);
  EXPECT_EQ(passStarts, std::vector<int>{4});
}

TEST_F(SchedulerTest, NoTransferCheckWhilePaused) {
  model.settings.CheckInterval = "3";
  passSeconds = 0;
  Start();
  RunFor(2);
  scheduler->cmdStop_Click();
  RunFor(120);  // the POTime minute passes while paused: the tick does not run
  EXPECT_EQ(transferChecks, 2);
}

// Machines sharing the incoming directory: the lease of each tick decides.
TEST_F(SchedulerTest, OnlyTheLeaseHolderTransfersAndOnlyAStandbySkipsThePass) {
  struct Case {
    LeaseState lease;
    int transfers;
    std::vector<int> passes;
  } cases[] = {
      {LeaseState::Active, 5, {4}},
      {LeaseState::Standby, 0, {}},
      // Not known (the connection is gone): the pass reconnects and asks
      // again before it touches a file; the transfer waits for a known lease.
      {LeaseState::Unknown, 0, {4}},
  };
  int releases = 0;
  for (const Case& c : cases) {
    seconds = 0;
    transferChecks = 0;
    passStarts.clear();
    model.settings.CheckInterval = "3";
    passSeconds = 0;
    hooks.holdLease = [&c](MainModel&) { return c.lease; };
    hooks.releaseLease = [&releases](MainModel&) { ++releases; };
    Start();
    RunFor(5);
    EXPECT_EQ(transferChecks, c.transfers);
    EXPECT_EQ(passStarts, c.passes);
    scheduler->cmdStop_Click();  // a paused service leaves the directory to the others
  }
  EXPECT_EQ(releases, 3);
}

// The transfer minute comes while the database is out of reach: the
// transfer is reported missed, then done once the lease is held again; a
// catch-up that fails is tried again a minute later, and once done, never again.
TEST_F(SchedulerTest, AMissedTransferIsReportedAndCaughtUpOnce) {
  model.settings.CheckInterval = "1000";
  model.settings.POTime = "08:00";
  clock.Set({2024, 3, 1, 7, 59, 58});
  LeaseState lease = LeaseState::Unknown;
  std::vector<std::string> missed, catchUps;
  bool catchUpWorks = false;
  hooks.holdLease = [&](MainModel&) { return lease; };
  hooks.reportMissedTransfer = [&](MainModel&, const std::string& day) { missed.push_back(day); };
  hooks.catchUpTransfer = [&](MainModel&, const std::string& day) {
    catchUps.push_back(day);
    return catchUpWorks;
  };
  Start();
  auto tick = [&](int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(1);
      scheduler->Timer1_Timer();
    }
  };
  tick(70);  // through the whole 08:00 minute without a connection
  EXPECT_EQ(missed, std::vector<std::string>{"2024/02/29"});
  EXPECT_TRUE(catchUps.empty());
  EXPECT_EQ(transferChecks, 0);

  lease = LeaseState::Active;  // the database is back
  tick(1);
  EXPECT_EQ(catchUps, std::vector<std::string>{"2024/02/29"});
  tick(30);  // failed: not again within the minute
  EXPECT_EQ(catchUps.size(), 1u);
  catchUpWorks = true;
  tick(60);
  EXPECT_EQ(catchUps, (std::vector<std::string>{"2024/02/29", "2024/02/29"}));
  tick(200);
  EXPECT_EQ(catchUps.size(), 2u);
  EXPECT_EQ(missed.size(), 1u);
}

// A connection that dropped while the service was idle is opened again at
// the transfer minute: the transfer runs then (or the other machine's, when
// it holds the lease), and nothing is reported missed.
TEST_F(SchedulerTest, TheTransferMinuteOpensADroppedConnectionAgainFirst) {
  model.settings.CheckInterval = "1000";
  model.settings.POTime = "08:00";
  for (const LeaseState after : {LeaseState::Active, LeaseState::Standby}) {
    clock.Set({2024, 3, 1, 7, 59, 58});
    transferChecks = 0;
    int reconnects = 0, missed = 0;
    hooks.holdLease = [](MainModel&) { return LeaseState::Unknown; };
    hooks.reconnect = [&](MainModel&) {
      ++reconnects;
      return after;
    };
    hooks.reportMissedTransfer = [&](MainModel&, const std::string&) { ++missed; };
    Start();
    for (int i = 0; i < 70; ++i) {
      clock.Advance(1);
      scheduler->Timer1_Timer();
    }
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(transferChecks, after == LeaseState::Active ? 1 : 0);
  }
}

// A transfer that fails at its minute (the connection dropped inside it)
// is caught up as well.
TEST_F(SchedulerTest, ATransferThatFailedAtItsMinuteIsCaughtUp) {
  model.settings.CheckInterval = "1000";
  std::vector<std::string> catchUps;
  bool failNext = true;
  hooks.dailyTransferCheck = [&](MainModel&) {
    ++transferChecks;
    return std::exchange(failNext, false) ? std::string("2024/02/29") : std::string();
  };
  hooks.catchUpTransfer = [&](MainModel&, const std::string& day) {
    catchUps.push_back(day);
    return true;
  };
  Start();
  for (int i = 0; i < 120; ++i) scheduler->Timer1_Timer();
  EXPECT_EQ(catchUps, std::vector<std::string>{"2024/02/29"});
}

}  // namespace
}  // namespace tovrak
