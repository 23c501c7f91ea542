#include "service/scheduler.h"

#include <gtest/gtest.h>

#include <map>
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
    // The days' table of the headquarters database, as the scheduler sees
    // it through its hooks (the real table is tested in TransferDaysTest).
    hooks.oweTransfer = [&](ServiceState&, const std::string& day) {
      book.emplace(day, "owed");
      return BookAnswer::Recorded;
    };
    hooks.owedTransfers = [&](ServiceState&) {
      std::vector<std::string> owed;
      for (const auto& [day, status] : book)
        if (status == "owed") owed.push_back(day);
      return std::optional(owed);
    };
    hooks.transferOwed = [&](ServiceState&, const std::string& day, ErrorInfo& error) {
      transfers.push_back(day);
      transferTicks.push_back(seconds);
      if (failures) {
        error = failures(day);
        if (error.number) return TransferOutcome::Failed;
      }
      book[day] = "done";
      return TransferOutcome::Done;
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
  int seconds = 0, passSeconds = 2;
  std::vector<int> passStarts;
  std::function<void()> duringPass;
  std::map<std::string, std::string> book;  // day: "owed" or "done"
  std::vector<std::string> transfers;       // the days transferred (or tried), in order
  std::vector<int> transferTicks;           // when
  std::function<ErrorInfo(const std::string&)> failures;  // each try's error; number 0: it works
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
  state.settings.POTime = "13:45";  // the clock's minute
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
  EXPECT_EQ(transfers.size(), 1u);
}

// The first tick of the POTime minute makes yesterday owed and transfers
// it before the tick's pass; later ticks of that minute do not again.
TEST_F(SchedulerTest, TheTransferRunsOnceInItsMinuteBeforeThePassOfTheTick) {
  state.settings.CheckInterval = "0";
  state.settings.POTime = "13:45";
  passSeconds = 0;
  std::vector<std::string> order;
  duringPass = [&] { order.push_back("pass"); };
  const auto transfer = hooks.transferOwed;
  hooks.transferOwed = [&](ServiceState& s, const std::string& day, ErrorInfo& e) {
    order.push_back("transfer " + day);
    return transfer(s, day, e);
  };
  Start();
  RunFor(2);
  EXPECT_EQ(order, (std::vector<std::string>{"transfer 2024/01/30", "pass", "pass"}));
  EXPECT_EQ(book, (std::map<std::string, std::string>{{"2024/01/30", "done"}}));
}

// Paused over the POTime minute: the tick does not run, nothing becomes owed.
TEST_F(SchedulerTest, PausedOverTheTransferMinuteNothingIsOwed) {
  state.settings.CheckInterval = "3";
  state.settings.POTime = "08:00";
  clock.Set({2024, 3, 1, 7, 59, 0});
  passSeconds = 0;
  Start();
  RunFor(2);
  scheduler->Pause();
  clock.Set({2024, 3, 1, 8, 0, 0});
  RunFor(120);
  clock.Set({2024, 3, 1, 8, 1, 0});
  scheduler->Start();
  RunFor(120);
  EXPECT_TRUE(book.empty());
  EXPECT_TRUE(transfers.empty());
}

// Machines sharing the incoming directory: the lease of each tick decides.
TEST_F(SchedulerTest, OnlyTheLeaseHolderTransfersAndOnlyAStandbySkipsThePass) {
  struct Case {
    LeaseState lease;
    size_t transfers;
    const char* owed;  // the day's state on the server afterwards
    std::vector<int> passes;
  } cases[] = {
      {LeaseState::Active, 1, "done", {4}},
      // A standby that sees the minute makes the day owed for the holder.
      {LeaseState::Standby, 0, "owed", {}},
      // Not known (the connection is gone): the pass reconnects and asks
      // again before it touches a file; the transfer waits for a known lease.
      {LeaseState::Unknown, 0, "", {4}},
  };
  int releases = 0;
  for (const Case& c : cases) {
    seconds = 0;
    transfers.clear();
    book.clear();
    passStarts.clear();
    state.settings.POTime = "13:45";
    state.settings.CheckInterval = "3";
    passSeconds = 0;
    hooks.holdLease = [&c](ServiceState&) { return c.lease; };
    hooks.releaseLease = [&releases](ServiceState&) { ++releases; };
    Start();
    RunFor(5);
    EXPECT_EQ(transfers.size(), c.transfers);
    EXPECT_EQ(book["2024/01/30"], c.owed);
    EXPECT_EQ(passStarts, c.passes);
    scheduler->Pause();  // a paused service leaves the directory to the others
  }
  EXPECT_EQ(releases, 3);
}

// The transfer minute comes while the database is out of reach: the
// transfer is reported missed, and the day is made owed and transferred
// once the database answers (the lease held), then never again.
TEST_F(SchedulerTest, AMissedTransferIsReportedAndCaughtUpOnce) {
  state.settings.CheckInterval = "1000";
  state.settings.POTime = "08:00";
  clock.Set({2024, 3, 1, 7, 59, 58});
  LeaseState lease = LeaseState::Unknown;
  std::vector<std::string> missed;
  hooks.holdLease = [&](ServiceState&) { return lease; };
  hooks.reportMissedTransfer = [&](ServiceState&, const std::string& day) {
    missed.push_back(day);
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
  EXPECT_TRUE(book.empty());  // nobody could be told
  EXPECT_TRUE(transfers.empty());

  lease = LeaseState::Active;  // the database is back
  tick(1);
  EXPECT_EQ(transfers, std::vector<std::string>{"2024/02/29"});
  tick(300);
  EXPECT_EQ(transfers.size(), 1u);
  EXPECT_EQ(missed.size(), 1u);
}

// The database answers again inside the POTime minute: the day is
// transferred exactly once, whatever ticks of the minute are left, with
// the days kept on the server or, without its table, in memory.
TEST_F(SchedulerTest, TheDatabaseBackInsideTheTransferMinuteGivesOneTransfer) {
  state.settings.CheckInterval = "1000";
  state.settings.POTime = "08:00";
  for (const bool onServer : {true, false}) {
    if (!onServer) {
      hooks.oweTransfer = [](ServiceState&, const std::string&) { return BookAnswer::NoTable; };
      hooks.owedTransfers = [](ServiceState&) { return std::optional<std::vector<std::string>>(); };
    }
    clock.Set({2024, 3, 1, 7, 59, 58});
    transfers.clear();
    LeaseState lease = LeaseState::Unknown;
    int missed = 0;
    hooks.holdLease = [&](ServiceState&) { return lease; };
    hooks.reportMissedTransfer = [&](ServiceState&, const std::string&) { ++missed; };
    Start();
    for (int i = 0; i < 200; ++i) {
      clock.Advance(1);
      if (i == 10) lease = LeaseState::Active;  // 08:00:10
      scheduler->Tick();
    }
    EXPECT_EQ(missed, 1) << onServer;
    EXPECT_EQ(transfers, std::vector<std::string>{"2024/02/29"}) << onServer;
  }
}

// Without the table, a standby keeps no day: the holder transfers it, and
// a standby taking over later must not transfer it again.
TEST_F(SchedulerTest, WithoutTheTableAStandbyKeepsNoDay) {
  state.settings.CheckInterval = "1000";
  state.settings.POTime = "08:00";
  clock.Set({2024, 3, 1, 7, 59, 58});
  hooks.oweTransfer = [](ServiceState&, const std::string&) { return BookAnswer::NoTable; };
  hooks.owedTransfers = [](ServiceState&) { return std::optional<std::vector<std::string>>(); };
  LeaseState lease = LeaseState::Standby;
  hooks.holdLease = [&](ServiceState&) { return lease; };
  Start();
  for (int i = 0; i < 200; ++i) {
    clock.Advance(1);
    if (i == 100) lease = LeaseState::Active;
    scheduler->Tick();
  }
  EXPECT_TRUE(transfers.empty());
}

// The incoming directory is missing and the database does not answer
// either: the minute is reported once, and the day is offered to the
// database once a minute, not at every tick, until it takes it.
TEST_F(SchedulerTest, WithoutDirectoryOrDatabaseTheDayIsOfferedOnceAMinute) {
  state.settings.CheckInterval = "1000";
  state.settings.POTime = "13:45";
  hooks.holdLease = [](ServiceState& s) {
    s.orderDirMissing = true;
    return LeaseState::Unknown;
  };
  std::vector<int> offered;
  hooks.oweTransfer = [&](ServiceState&, const std::string& day) {
    offered.push_back(seconds);
    if (offered.size() < 3) return BookAnswer::Unreachable;
    book.emplace(day, "owed");
    return BookAnswer::Recorded;
  };
  int missed = 0;
  hooks.reportMissedTransfer = [&](ServiceState&, const std::string&) { ++missed; };
  Start();
  RunFor(300);
  EXPECT_EQ(offered, (std::vector<int>{1, 61, 121}));
  EXPECT_EQ(missed, 1);
  EXPECT_EQ(transfers, std::vector<std::string>{"2024/01/30"});  // the directory is not needed
}

// A connection that dropped while the service was idle is opened again at
// the transfer minute: the transfer runs then (or the other machine's, when
// it holds the lease), and nothing is reported missed.
TEST_F(SchedulerTest, TheTransferMinuteOpensADroppedConnectionAgainFirst) {
  state.settings.CheckInterval = "1000";
  state.settings.POTime = "08:00";
  for (const LeaseState after : {LeaseState::Active, LeaseState::Standby}) {
    clock.Set({2024, 3, 1, 7, 59, 58});
    transfers.clear();
    book.clear();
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
    EXPECT_EQ(transfers.size(), after == LeaseState::Active ? 1u : 0u);
    EXPECT_EQ(book["2024/02/29"], after == LeaseState::Active ? "done" : "owed");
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
  hooks.reconnect = [&](ServiceState& s) {
    reconnectedAt.push_back(tick);
    if (!back) s.connectFailure = "主機 HQ 連接埠 1 資料庫 ZHQ: refused";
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
  // Opened again by a pass (its files waiting), not by the minute's try:
  // the lease's answer on the connection says the database is back.
  back = true;
  run(40);
  EXPECT_EQ(reconnectedAt.size(), 2u);
  EXPECT_EQ(state.lease, LeaseState::Active);
  EXPECT_EQ(state.connectFailure, "");
}

// A transfer that keeps failing is tried again after 1 minute, then after
// twice as long each time up to an hour; it is told when it first fails and
// when its error changes, not at every try. It keeps no other owed day
// from its transfer.
TEST_F(SchedulerTest, AFailingTransferIsRetriedLessAndLessOftenAndToldOnlyWhenItsErrorChanges) {
  state.settings.CheckInterval = "100000";
  state.settings.POTime = "13:45";
  book["2024/01/29"] = "owed";  // left by another service
  int tries = 0;
  failures = [&](const std::string& day) -> ErrorInfo {
    if (day != "2024/01/29") return {};
    ++tries;
    if (tries <= 3) return {8, "connection lost"};
    if (tries <= 9) return {23505, "refused"};
    return {};
  };
  std::vector<std::string> told;
  hooks.reportFailedTransfer = [&](ServiceState&, const std::string& day, const ErrorInfo& e) {
    told.push_back(day + " " + e.description);
  };
  Start();
  RunFor(15000);
  std::vector<int> waits;
  for (size_t i = 1; i < transfers.size(); ++i)
    if (transfers[i] == "2024/01/29") waits.push_back(transferTicks[i] - transferTicks[i - 1]);
  // The older day first, the later one right after it; then nine tries
  // more of the older day until it works.
  EXPECT_EQ(std::vector<std::string>(transfers.begin(), transfers.begin() + 2),
            (std::vector<std::string>{"2024/01/29", "2024/01/30"}));
  EXPECT_EQ(transfers.size(), 11u);
  EXPECT_EQ(waits, (std::vector<int>{60, 120, 240, 480, 960, 1920, 3600, 3600, 3600}));
  EXPECT_EQ(told, (std::vector<std::string>{"2024/01/29 connection lost", "2024/01/29 refused"}));
  EXPECT_EQ(book,
            (std::map<std::string, std::string>{{"2024/01/29", "done"}, {"2024/01/30", "done"}}));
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

// The transfer runs inside a tick and waits out the rest of its minute: no
// pass runs for up to a minute. The page must see it as under way, with the
// lease this very tick found, and the service healthy right after it.
TEST_F(SchedulerTest, ATransferUnderWayIsSeenWithTheLeaseOfItsTick) {
  StatusSnapshots snapshots;
  StatusPublisher publisher(activity, snapshots);
  LeaseState lease = LeaseState::Unknown;
  hooks.holdLease = [&](ServiceState&) { return lease; };
  state.settings.CheckInterval = "5";
  state.settings.POTime = "08:00";
  clock.Set({2024, 3, 1, 7, 59, 50});
  std::shared_ptr<const StatusSnapshot> during;
  const auto transfer = hooks.transferOwed;
  hooks.transferOwed = [&](ServiceState& s, const std::string& day, ErrorInfo& e) {
    during = snapshots.Latest();
    clock.Advance(59);  // the rest of the transfer minute waited out
    return transfer(s, day, e);
  };
  scheduler = std::make_unique<Scheduler>(state, hq, activity, hooks);
  scheduler->changed = [&](const ServiceState& s) { publisher.Publish(s); };
  scheduler->Start();
  RunFor(3);  // the lease unknown: the database seemed lost
  lease = LeaseState::Active;
  for (int i = 0; i < 15 && transfers.empty(); ++i) {
    clock.Advance(1);
    RunFor(1);
  }
  ASSERT_EQ(transfers.size(), 1u);
  ASSERT_TRUE(during);
  EXPECT_EQ(during->lease, LeaseState::Active);
  EXPECT_EQ(HealthOf(during.get(), during->publishedMono + 58000).reason, "正常,轉入銷售中");
  const auto after = snapshots.Latest();
  EXPECT_EQ(after->transferSinceMono, -1);
  EXPECT_EQ(HealthOf(after.get(), after->publishedMono).reason, "正常");
}

TEST_F(SchedulerTest, WithoutALeaseTheServiceHoldsTheDirectoryFromItsStart) {
  Start();
  EXPECT_EQ(state.lease, LeaseState::Active);
  EXPECT_GE(state.runningSinceMono, 0);
}

}  // namespace
}  // namespace tovrak
