#include "service/scheduler.h"

#include <gtest/gtest.h>

#include <utility>

#include "base/global_settings.h"
#include "db/headquarters.h"
#include "service/status_pages.h"
#include "service/status_publisher.h"
#include "shell/main_model.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

// Drives the scheduler the way the window's timers do, on the test clock:
// the tick fires once a second while state.tick is enabled. The pass
// stand-in takes `passSeconds` and disables and re-arms the tick as the
// real pass does.
class SchedulerTest : public test::ProgramDirTest {
 protected:
  void SetUp() override {
    ProgramDirTest::SetUp();
    model.ShowActivityOf(activity);
    model.InitForm();
    hooks.connectServer = [&](ServiceState&) { return connectOk; };
    hooks.serviceWorking = [&](ServiceState& m, const std::function<void()>& progress) {
      m.busy = true;
      m.tick = {0, false};
      progress();  // as the pass starts
      passStarts.push_back(seconds);
      if (duringPass) duringPass();
      seconds += passSeconds;
      m.tick = {1000, true};
      m.busy = false;
    };
    hooks.dailyTransferCheck = [&](ServiceState&) {
      ++transferChecks;
      return std::string();
    };
  }
  void RunFor(int total) {
    for (int end = seconds + total; seconds < end;) {
      ++seconds;
      if (state.tick.enabled) scheduler->Tick();
    }
  }
  void Start() {
    scheduler = std::make_unique<Scheduler>(state, hq, activity, hooks);
    scheduler->Start();
  }

  ActivityLog activity;
  Headquarters hq;
  ServiceState state;
  MainModel model{state};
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
    state.settings.CheckInterval = c.interval;
    Start();
    RunFor(20);
    EXPECT_EQ(passStarts, c.starts) << c.interval;
  }
}

TEST_F(SchedulerTest, IntervalsBeyondSixteenBitsAreReached) {
  state.settings.CheckInterval = "40000";
  passSeconds = 0;
  Start();
  RunFor(40001);
  EXPECT_EQ(passStarts, std::vector<int>{40001});
}

TEST_F(SchedulerTest, StartShowsTheRunningLookAndLogsIt) {
  clock.Set({2024, 1, 31, 8, 0, 0});
  Start();
  EXPECT_TRUE(state.running);
  EXPECT_EQ(state.status.caption, "服務已啟動...(2024/01/31 08:00:00)");
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 1), "START");
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 2), "服務已啟動...(2024/01/31 08:00:00)");
  EXPECT_TRUE(state.tick.enabled);
  EXPECT_EQ(state.tick.interval, 1000);
  EXPECT_FALSE(state.startTimer.enabled);  // a start by hand cancels the automatic one
}

TEST_F(SchedulerTest, FailedStartReturnsToTheStoppedLookAndStaysStopped) {
  connectOk = false;
  scheduler = std::make_unique<Scheduler>(state, hq, activity, hooks);
  scheduler->AutoStart();
  EXPECT_FALSE(state.running);
  EXPECT_FALSE(state.tick.enabled);
  EXPECT_FALSE(state.startTimer.enabled);
  EXPECT_EQ(model.fgSysLog.Rows(), 1);  // the connection failure is the connect routine's to log
  EXPECT_NE(test::Slurp(GlobalSettings.LogFile).find("=> TimerStart_Timer\r\n"), std::string::npos);
}

TEST_F(SchedulerTest, AFailedAutomaticStartIsRetriedEveryMinuteUntilItSucceeds) {
  connectOk = false;  // the database is not up yet
  scheduler = std::make_unique<Scheduler>(state, hq, activity, hooks);
  scheduler->AutoStart();
  EXPECT_FALSE(state.running);
  EXPECT_EQ(state.status.caption, "自動啟動失敗,1分鐘後重試");
  EXPECT_TRUE(state.retryTimer.enabled);
  EXPECT_EQ(state.retryTimer.interval, 60000);
  scheduler->AutoStart();  // a minute later, still down: tried again later
  EXPECT_TRUE(state.retryTimer.enabled);
  connectOk = true;
  scheduler->AutoStart();
  EXPECT_TRUE(state.running);
  EXPECT_FALSE(state.retryTimer.enabled);

  // A start or pause by hand ends the retries; a failed start by hand is not retried.
  const std::function<void()> byHand[] = {[&] { scheduler->Start(); }, [&] { scheduler->Pause(); }};
  for (const auto& click : byHand) {
    scheduler->Pause();
    connectOk = false;
    scheduler->AutoStart();
    ASSERT_TRUE(state.retryTimer.enabled);
    click();
    EXPECT_FALSE(state.retryTimer.enabled);
    EXPECT_FALSE(state.running);
  }
}

TEST_F(SchedulerTest, TheLogsArePurgedOnceTheDayHasTurnedWhileTheServiceRuns) {
  clock.Set({2024, 1, 31, 23, 59, 58});
  Start();
  const std::string overLimit(102401, 'x');
  test::Spit(GlobalSettings.LogFile, overLimit);
  test::Spit(GlobalSettings.ErrFile, overLimit);
  scheduler->Tick();  // the same day: start-up has purged already
  EXPECT_TRUE(std::filesystem::exists(GlobalSettings.LogFile));
  clock.Advance(2);
  scheduler->Tick();
  EXPECT_FALSE(std::filesystem::exists(GlobalSettings.LogFile));
  EXPECT_FALSE(std::filesystem::exists(GlobalSettings.ErrFile));
}

TEST_F(SchedulerTest, PauseIsIgnoredDuringAPassAndWorksAfterIt) {
  state.settings.CheckInterval = "0";
  Start();
  duringPass = [&] { scheduler->Pause(); };  // clicked while the pass lets events run
  RunFor(1);
  EXPECT_TRUE(state.running);
  EXPECT_TRUE(state.tick.enabled);
  duringPass = nullptr;
  const long ticks = scheduler->TickCount;
  scheduler->Pause();
  EXPECT_FALSE(state.running);
  EXPECT_FALSE(state.tick.enabled);
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 1), "ShutDown");
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 2), "*** Server ShutDown ***");  // the log keeps its text
  EXPECT_EQ(state.status.caption, "服務已暫停");
  EXPECT_EQ(scheduler->TickCount, ticks);  // kept across pause and start
}

TEST_F(SchedulerTest, TheTickIsNeverReenteredFromInsideAPass) {
  state.settings.CheckInterval = "0";
  Start();
  int nested = 0;
  duringPass = [&] {
    if (nested++ == 0) {
      state.tick.enabled = true;  // a stray timer event delivered by a nested event loop
      scheduler->Tick();
    }
  };
  RunFor(1);
  EXPECT_EQ(passStarts.size(), 1u);
  EXPECT_EQ(transferChecks, 1);
}

TEST_F(SchedulerTest, TheDailyTransferCheckRunsFirstInEveryTick) {
  state.settings.CheckInterval = "3";
  passSeconds = 0;
  Start();
  RunFor(5);
  EXPECT_EQ(transferChecks, 5);
  EXPECT_EQ(passStarts, std::vector<int>{4});
}

TEST_F(SchedulerTest, NoTransferCheckWhilePaused) {
  state.settings.CheckInterval = "3";
  passSeconds = 0;
  Start();
  RunFor(2);
  scheduler->Pause();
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
    state.settings.CheckInterval = "3";
    passSeconds = 0;
    hooks.holdLease = [&c](ServiceState&) { return c.lease; };
    hooks.releaseLease = [&releases](ServiceState&) { ++releases; };
    Start();
    RunFor(5);
    EXPECT_EQ(transferChecks, c.transfers);
    EXPECT_EQ(passStarts, c.passes);
    scheduler->Pause();  // a paused service leaves the directory to the others
  }
  EXPECT_EQ(releases, 3);
}

// The transfer minute comes while the database is out of reach: the
// transfer is reported missed, then done once the lease is held again; a
// catch-up that fails is tried again a minute later, and once done, never again.
TEST_F(SchedulerTest, AMissedTransferIsReportedAndCaughtUpOnce) {
  state.settings.CheckInterval = "1000";
  state.settings.POTime = "08:00";
  clock.Set({2024, 3, 1, 7, 59, 58});
  LeaseState lease = LeaseState::Unknown;
  std::vector<std::string> missed, catchUps;
  bool catchUpWorks = false;
  hooks.holdLease = [&](ServiceState&) { return lease; };
  hooks.reportMissedTransfer = [&](ServiceState&, const std::string& day) {
    missed.push_back(day);
  };
  hooks.catchUpTransfer = [&](ServiceState&, const std::string& day) {
    catchUps.push_back(day);
    return catchUpWorks;
  };
  Start();
  auto tick = [&](int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(1);
      scheduler->Tick();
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
  state.settings.CheckInterval = "1000";
  state.settings.POTime = "08:00";
  for (const LeaseState after : {LeaseState::Active, LeaseState::Standby}) {
    clock.Set({2024, 3, 1, 7, 59, 58});
    transferChecks = 0;
    int reconnects = 0, missed = 0;
    hooks.holdLease = [](ServiceState&) { return LeaseState::Unknown; };
    hooks.reconnect = [&](ServiceState&) {
      ++reconnects;
      return after;
    };
    hooks.reportMissedTransfer = [&](ServiceState&, const std::string&) { ++missed; };
    Start();
    // To the minute's end: after it, the lost connection is retried once a minute anyway.
    for (int i = 0; i < 60; ++i) {
      clock.Advance(1);
      scheduler->Tick();
    }
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(transferChecks, after == LeaseState::Active ? 1 : 0);
  }
}

// A connection lost while there is nothing to import is opened again a
// minute after it was found lost, then once a minute until it answers,
// outside the transfer minute too; the service's state follows.
TEST_F(SchedulerTest, ALostConnectionIsOpenedAgainOnceAMinuteWithoutWaitingForAFile) {
  state.settings.CheckInterval = "1000";
  clock.Set({2024, 3, 1, 10, 0, 0});
  bool back = false;
  std::vector<long> reconnectedAt;
  long tick = 0;
  hooks.holdLease = [&](ServiceState&) { return back ? LeaseState::Active : LeaseState::Unknown; };
  hooks.reconnect = [&](ServiceState&) {
    reconnectedAt.push_back(tick);
    return back ? LeaseState::Active : LeaseState::Unknown;
  };
  Start();
  auto run = [&](int n) {
    for (int i = 0; i < n; ++i, ++tick) {
      clock.Advance(1);
      scheduler->Tick();
    }
  };
  run(59);
  EXPECT_TRUE(reconnectedAt.empty());  // a blip is not reconnected at once
  run(90);
  EXPECT_EQ(reconnectedAt, (std::vector<long>{60, 120}));
  EXPECT_EQ(state.lease, LeaseState::Unknown);
  back = true;
  run(40);
  EXPECT_EQ(reconnectedAt.size(), 2u);
  EXPECT_EQ(state.lease, LeaseState::Active);
}

// A transfer that fails at its minute (the connection dropped inside it)
// is caught up as well.
TEST_F(SchedulerTest, ATransferThatFailedAtItsMinuteIsCaughtUp) {
  state.settings.CheckInterval = "1000";
  std::vector<std::string> catchUps;
  bool failNext = true;
  hooks.dailyTransferCheck = [&](ServiceState&) {
    ++transferChecks;
    return std::exchange(failNext, false) ? std::string("2024/02/29") : std::string();
  };
  hooks.catchUpTransfer = [&](ServiceState&, const std::string& day) {
    catchUps.push_back(day);
    return true;
  };
  Start();
  for (int i = 0; i < 120; ++i) scheduler->Tick();
  EXPECT_EQ(catchUps, std::vector<std::string>{"2024/02/29"});
}

// The status page's snapshot follows the scheduler: published after a
// start, as a pass starts, each tick (also one that comes while a pass
// lets events run) and a pause, with what the lease answered (a missing
// directory is not a database down); a tick that changed nothing shown
// publishes nothing new.
TEST_F(SchedulerTest, TheStatusSnapshotFollowsStartsTicksPassesAndPauses) {
  StatusSnapshots snapshots;
  StatusPublisher publisher(activity, snapshots);
  LeaseState lease = LeaseState::Active;
  bool dirMissing = false;
  hooks.holdLease = [&](ServiceState& s) {
    s.orderDirMissing = dirMissing;
    return lease;
  };
  state.settings.CheckInterval = "5";
  state.settings.OrderDir = "/nowhere/StoreDD";
  bool seenAtStart = false, seenRunning = false;
  duringPass = [&] {
    seenAtStart = snapshots.Latest()->passRunning;  // nothing else published it
    scheduler->Tick();  // the window's timer inside the pass's event loop
    seenRunning = snapshots.Latest()->passRunning;
  };
  scheduler = std::make_unique<Scheduler>(state, hq, activity, hooks);
  scheduler->changed = [&](const ServiceState& s) { publisher.Publish(s); };
  scheduler->Start();
  auto now = snapshots.Latest();
  ASSERT_TRUE(now);
  EXPECT_TRUE(now->running);
  EXPECT_EQ(now->activity.back().type, "START");

  struct Step {
    LeaseState lease;
    bool dirMissing;
    int seconds;
    bool databaseUp;
    std::string health;
  } steps[] = {
      {LeaseState::Active, false, 1, true, "正常"},
      {LeaseState::Active, false, 6, true, "正常"},  // a pass
      {LeaseState::Standby, false, 1, true, "待命中,資料庫可連線"},
      {LeaseState::Unknown, false, 1, false, "資料庫無法連線"},
      {LeaseState::Unknown, true, 1, true, "接收目錄不存在: /nowhere/StoreDD"},
  };
  for (const Step& step : steps) {
    lease = step.lease;
    dirMissing = step.dirMissing;
    RunFor(step.seconds);
    now = snapshots.Latest();
    EXPECT_EQ(state.lease, step.lease);
    EXPECT_EQ(now->lease, step.lease);
    EXPECT_EQ(now->databaseUp, step.databaseUp) << step.health;
    EXPECT_EQ(HealthOf(now.get(), now->publishedMono).reason, step.health);
  }
  EXPECT_EQ(passStarts.size(), 1u);
  EXPECT_TRUE(seenAtStart);
  EXPECT_TRUE(seenRunning);
  EXPECT_FALSE(now->passRunning);

  const auto before = snapshots.Latest();
  RunFor(1);
  EXPECT_EQ(snapshots.Latest(), before);  // nothing shown changed

  scheduler->Pause();
  now = snapshots.Latest();
  EXPECT_FALSE(now->running);
  EXPECT_EQ(HealthOf(now.get(), now->publishedMono).reason, "服務已暫停");
}

TEST_F(SchedulerTest, WithoutALeaseTheServiceHoldsTheDirectoryFromItsStart) {
  Start();
  EXPECT_EQ(state.lease, LeaseState::Active);
  EXPECT_GE(state.runningSinceMono, 0);
}

}  // namespace
}  // namespace tovrak
