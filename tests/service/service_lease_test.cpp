#include "db/service_lease.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/global_settings.h"
#include "db/db_test_env.h"
#include "db/hq_connection.h"
#include "db/lease_life.h"
#include "db/session_mark.h"
#include "service/receive_pass.h"
#include "shell/main_model.h"

namespace tovrak {
namespace {

long Count(Connection& conn, const std::string& sql) {
  return std::stol(conn.Execute(sql).Text(0));
}

// Every statement of these tests' own sessions ends within this many
// seconds, lock waits included: a failing test never hangs on a lock.
constexpr int kTestStatementSeconds = 10;

// A session of the test server marked as `holder`'s (as that process would open it).
std::unique_ptr<Connection> OpenAs(const std::string& holder, const std::string& db = "ZHQ") {
  auto conn = std::make_unique<Connection>();
  conn->ApplicationName = SessionMark(holder);
  conn->CommandTimeout = kTestStatementSeconds;
  conn->SetConnectionString(test::TestConnString(test::Backend::Libpq, db));
  conn->Open();
  return conn;
}

// Polls (at most 5 s) until the server no longer lists session `pid`.
bool SessionGone(Connection& conn, const std::string& pid) {
  for (int i = 0; i < 250; ++i) {
    if (Count(conn, "select count(*) from pg_stat_activity where pid = " + pid) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(LeaseKeyTest, OneDirectoryOneKeyOnEveryMachine) {
  test::TempDir tmp;
  std::filesystem::create_directory(tmp / "StoreDD");
  std::filesystem::create_directory_symlink(tmp / "StoreDD", tmp / "link");
  const std::int64_t key = LeaseKey(tmp / "StoreDD");
  EXPECT_EQ(LeaseKey(tmp / "StoreDD/"), key);
  EXPECT_EQ(LeaseKey(tmp / "link"), key);  // the same directory by another name
  EXPECT_EQ(LeaseKey(tmp.path() + "/./StoreDD"), key);
  EXPECT_NE(LeaseKey(tmp.path()), key);
  // Asked for by several machines, possibly of different versions: the
  // number of a path must never change (FNV-1a 64 of "Tovrak:" and the path).
  EXPECT_EQ(LeaseKey("/nonexistent/FTPDir/StoreDD"), LeaseKey("/nonexistent/FTPDir/StoreDD//"));
  EXPECT_EQ(LeaseResource(LeaseKey("/nonexistent/FTPDir/StoreDD")), "Tovrak:1921e7e065bea630");
}

TEST(LeaseSqlTest, SqlServerHoldsAnApplicationLockOfTheSession) {
  SqlDialect ms;
  ms.type = "MS_SQL";
  const std::int64_t key = 0x0123456789abcdefLL;
  EXPECT_EQ(TakeLeaseSql(ms, key),
            "DECLARE @r int; "
            "IF APPLOCK_MODE('public', N'Tovrak:0123456789abcdef', 'Session') = 'Exclusive' "
            "SET @r = 1 ELSE BEGIN EXEC @r = sp_getapplock @Resource = "
            "N'Tovrak:0123456789abcdef', @LockMode = 'Exclusive', @LockOwner = 'Session', "
            "@LockTimeout = 0; SET @r = CASE WHEN @r >= 0 THEN 2 ELSE 0 END END; "
            "SELECT @r AS lease");
  EXPECT_EQ(ReleaseLeaseSql(ms, key),
            "EXEC sp_releaseapplock @Resource = N'Tovrak:0123456789abcdef', @LockOwner = "
            "'Session'");
}

// Two services' headquarters sessions on the test server and one incoming
// directory.
class ServiceLeaseTest : public test::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    incoming = dir / "StoreDD";
    std::filesystem::create_directory(incoming);
    test::PointAtTestServer(settings);
    settings.OrderDir = incoming;
    settings.DBCommandTimeout = std::to_string(kTestStatementSeconds);
    // Two processes: each opens its sessions under its own mark.
    {
      HolderNameOverride as(holder);
      ASSERT_TRUE(ConnectServer(hq, settings, activity));
    }
    {
      HolderNameOverride as(otherHolder);
      ASSERT_TRUE(ConnectServer(otherHq, settings, otherActivity));
    }
    activity.Subscribe(
        [this](const ActivityEntry& e) { lines += e.type + " " + e.message + "\n"; });
    otherActivity.Subscribe(
        [this](const ActivityEntry& e) { otherLines += e.type + " " + e.message + "\n"; });
  }
  void TearDown() override {
    if (otherHq.get()) otherHq.get()->Close();
    DbTest::TearDown();
  }
  std::string Pid(Headquarters& h) { return h.get()->Execute("select pg_backend_pid()").Text(0); }
  // The other service asks at every tick until it holds the lease (the
  // server lets an ended session's lock go a moment later); its last answer.
  LeaseState OtherTakesOver() {
    LeaseState taken = LeaseState::Unknown;
    for (int tick = 0; tick < 200 && taken != LeaseState::Active; ++tick) {
      taken = otherLease.Hold(otherHq, settings, otherActivity);
      if (taken != LeaseState::Active) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return taken;
  }

  // A frozen holder planted as another process would leave it: its lease
  // session holding the lock, and its row with a sign of life that has
  // stopped changing (an hour behind the server's clock, which must not
  // matter). Returns that session.
  std::unique_ptr<Connection> PlantHolder(const std::string& name) {
    auto frozen = OpenAs(name);
    const std::string key = std::to_string(LeaseKey(incoming));
    frozen->Execute("select pg_advisory_lock(" + key + ")");
    frozen->Execute(
        "insert into TovrakLease (LeaseKey, OrderDir, Holder, SessionID, Beat) values (" + key +
        ", 'x', '" + name +
        "', pg_backend_pid(), now() - interval '1 hour') on conflict (LeaseKey) do update set "
        "Holder = excluded.Holder, SessionID = excluded.SessionID, Beat = excluded.Beat");
    return frozen;
  }

  const std::string holder = test::Unique("leaseA");
  const std::string otherHolder = test::Unique("leaseB");
  Settings settings;
  std::string incoming;
  Headquarters otherHq;
  ActivityLog otherActivity;
  ServiceLease lease{holder}, otherLease{otherHolder};
  std::string lines, otherLines;  // what each service's activity log shows
};

TEST_F(ServiceLeaseTest, OneHoldsTheOtherStandsByUntilTheHoldersSessionEnds) {
  EXPECT_EQ(lease.Hold(hq, settings, activity), LeaseState::Active);
  EXPECT_EQ(lease.Hold(hq, settings, activity), LeaseState::Active);
  EXPECT_EQ(lines, "");  // a lone service says nothing
  for (int tick = 0; tick < 3; ++tick)
    EXPECT_EQ(otherLease.Hold(otherHq, settings, otherActivity), LeaseState::Standby);
  EXPECT_EQ(otherLines, "待命 另一部主機正在接收此目錄的檔案,本機待命中,目錄:" + incoming + "\n");
  // The holder's session ends (the process died): the standby takes over
  // once the server has ended that session.
  hq.get()->Close();
  EXPECT_EQ(lease.Hold(hq, settings, activity), LeaseState::Unknown);
  EXPECT_EQ(OtherTakesOver(), LeaseState::Active);
  EXPECT_EQ(otherLines, "待命 另一部主機正在接收此目錄的檔案,本機待命中,目錄:" + incoming + "\n" +
                            "接手 本機接手接收此目錄的檔案,目錄:" + incoming + "\n");
  // Asked again at every tick, yet held once: given back once (a pause),
  // it goes to whoever asks next.
  EXPECT_EQ(otherLease.Hold(otherHq, settings, otherActivity), LeaseState::Active);
  otherLease.Release(otherHq);
  ASSERT_TRUE(ConnectServer(hq, settings, activity));
  EXPECT_EQ(lease.Hold(hq, settings, activity), LeaseState::Active);
  EXPECT_EQ(otherLease.Hold(otherHq, settings, otherActivity), LeaseState::Standby);
}

// The pass after a lost connection: it reconnects and touches a file only
// once the new session holds the lease.
TEST_F(ServiceLeaseTest, AReconnectedPassTakesTheLeaseAgainBeforeAnyFile) {
  ServiceState state;
  MainModel model{state};
  state.settings = settings;
  std::vector<std::string> handled;
  KindHandlers handlers;
  handlers.se = [&](PassContext&, PassFile& p) {
    handled.push_back(p.name);
    p.message = "SE " + p.name;
  };
  test::Spit(incoming + "/SE20240131_S001.txt", "x");
  ASSERT_EQ(lease.Hold(hq, settings, activity), LeaseState::Active);
  auto admin = OpenAs(test::Unique("admin"));

  struct Case {
    const char* name;
    bool otherTakesOver;  // another service holds the lease when the pass reconnects
    bool handles;
  } cases[] = {{"another service took over", true, false}, {"nobody took over", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handled.clear();
    // The server drops this service's session (and its locks, once gone).
    const std::string pid = Pid(hq);
    admin->Execute("select pg_terminate_backend(" + pid + ")");
    for (int i = 0;
         i < 200 &&
         admin->Execute("select count(*) from pg_stat_activity where pid = " + pid).Text(0) != "0";
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (c.otherTakesOver) {
      ASSERT_EQ(otherLease.Hold(otherHq, settings, otherActivity), LeaseState::Active);
    } else {
      otherLease.Release(otherHq);
    }
    RunReceivePass(state, hq, activity, handlers, &lease);
    EXPECT_NE(hq.get(), nullptr);
    EXPECT_EQ(handled.size(), c.handles ? 1u : 0u);
    EXPECT_EQ(lease.state(), c.handles ? LeaseState::Active : LeaseState::Standby);
    EXPECT_EQ(std::filesystem::exists(incoming + "/SE20240131_S001.txt"), true);
  }
  // The standby's line, then the take-over's when the pass found the lease free.
  EXPECT_NE(lines.find("待命 另一部主機正在接收此目錄的檔案"), std::string::npos) << lines;
  EXPECT_NE(lines.find("接手 本機接手接收此目錄的檔案"), std::string::npos) << lines;
}

// A share mounted after boot: two services given the same directory in two
// spellings hold nothing while it is missing, and one lease once it is there.
TEST_F(ServiceLeaseTest, ADirectoryNotThereYetHoldsNothingThenOneLeaseForBothSpellings) {
  namespace fs = std::filesystem;
  fs::create_directory(dir / "share");
  fs::create_directory_symlink(dir / "share", dir / "link");
  Settings one = settings, two = settings;
  one.OrderDir = dir / "link/Later/";
  two.OrderDir = dir.path() + "/share/./Later";
  const std::string locksHeld =
      "select count(*) from pg_locks where locktype = 'advisory' and pid in (" + Pid(hq) + ", " +
      Pid(otherHq) + ")";
  for (int tick = 0; tick < 2; ++tick) {
    EXPECT_EQ(lease.Hold(hq, one, activity), LeaseState::Unknown);
    EXPECT_EQ(otherLease.Hold(otherHq, two, otherActivity), LeaseState::Unknown);
  }
  EXPECT_EQ(Count(*hq.get(), locksHeld), 0);
  fs::create_directory(dir / "share/Later");
  EXPECT_EQ(lease.Hold(hq, one, activity), LeaseState::Active);
  EXPECT_EQ(otherLease.Hold(otherHq, two, otherActivity), LeaseState::Standby);
  // Gone again (unmounted): the lease is given back, nothing is touched.
  fs::remove(dir / "share/Later");
  EXPECT_EQ(lease.Hold(hq, one, activity), LeaseState::Unknown);
  EXPECT_EQ(Count(*hq.get(), locksHeld), 0);
}

// A holder proves it is alive from a connection of its own, also while its
// own thread is busy for longer than the standby's limit; and, when that
// connection cannot be opened, on its working connection between files and
// at every tick. The standby judges silence on its own clock (the fake one
// here, moved far beyond the limit), so only a sign of life that stops
// changing counts.
TEST_F(ServiceLeaseTest, ALiveHolderIsNeverReplaced) {
  Settings standby = settings;
  standby.LeaseTimeout = "12";
  // The beat's own connection is refused (the login's password changed on
  // the server, all connection slots taken): only the working one answers.
  Settings refused = settings;
  refused.DBPassword = "not the password";
  for (const Settings* held : {&settings, &refused}) {
    SCOPED_TRACE(held == &settings ? "beat on a connection of its own" : "beat refused");
    ServiceLease holding{holder}, watching{otherHolder};
    ASSERT_EQ(holding.Hold(hq, *held, activity), LeaseState::Active);
    for (int look = 0; look < 5; ++look) {
      EXPECT_EQ(watching.Hold(otherHq, standby, otherActivity), LeaseState::Standby);
      // Real time for a beat; the standby's clock moves on 8 s per look.
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      clock.Advance(8);
      if (held == &refused) {  // between two files, or at a tick
        EXPECT_TRUE(look % 2 ? holding.StillHeld(hq, *held, activity)
                             : holding.Hold(hq, *held, activity) == LeaseState::Active);
      }
    }
    EXPECT_EQ(watching.Hold(otherHq, standby, otherActivity), LeaseState::Standby);
    EXPECT_EQ(holding.Hold(hq, *held, activity), LeaseState::Active);
    holding.Release(hq);
  }
  EXPECT_EQ(otherLines.find("無回應"), std::string::npos) << otherLines;
}

// A holder whose sign of life stops changing is replaced once the standby's
// own clock has seen it unchanged for LeaseTimeout seconds, never before;
// a LeaseTimeout below the floor counts as the floor, said once. A holder
// whose sign of life goes on changing is never replaced, however far its
// time lies behind the server's clock.
TEST_F(ServiceLeaseTest, ASilentHolderIsReplacedAfterLeaseTimeoutOnTheStandbysClock) {
  struct Case {
    const char* name;
    const char* leaseTimeout;
    long watched;  // seconds the standby's clock moves on, in looks of 10 s at most
    bool beating;  // the holder's sign of life changes meanwhile
    bool replaced;
  } cases[] = {
      {"silent longer than LeaseTimeout, shorter than the default", "12", 13, false, true},
      {"silent for less than LeaseTimeout", "12", 11, false, false},
      {"below the floor: silent for less than the floor", "3", kLeaseTimeoutFloorSeconds - 1, false,
       false},
      {"below the floor: silent for the floor", "3", kLeaseTimeoutFloorSeconds, false, true},
      {"beating an hour behind the server's clock", "12", 60, true, false},
  };
  const std::string key = std::to_string(LeaseKey(incoming));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    otherLines.clear();
    const std::string frozenHolder = test::Unique("frozen");
    auto frozen = PlantHolder(frozenHolder);
    const std::string pid = frozen->Execute("select pg_backend_pid()").Text(0);
    Settings standby = settings;
    standby.LeaseTimeout = c.leaseTimeout;
    ServiceLease watching{otherHolder};
    LeaseState state = watching.Hold(otherHq, standby, otherActivity);  // first sight
    EXPECT_EQ(state, LeaseState::Standby);
    for (long left = c.watched; left > 0; left -= 10) {
      if (c.beating)
        frozen->Execute(
            "update TovrakLease set Beat = Beat + interval '1 second' where LeaseKey = " + key);
      clock.Advance(std::min(left, 10L));
      state = watching.Hold(otherHq, standby, otherActivity);
    }
    EXPECT_EQ(state, c.replaced ? LeaseState::Active : LeaseState::Standby);
    const int limit = std::max(std::stoi(c.leaseTimeout), kLeaseTimeoutFloorSeconds);
    if (c.replaced) {
      EXPECT_TRUE(SessionGone(*otherHq.get(), pid)) << "the frozen holder's session " << pid;
      EXPECT_NE(otherLines.find("接手 另一部主機已超過" + std::to_string(limit) +
                                "秒無回應,結束其資料庫連線,目錄:" + incoming),
                std::string::npos)
          << otherLines;
      EXPECT_THROW(frozen->Execute("select 1"), Error);  // its session is over
    } else {
      std::string alive;
      try {
        alive = frozen->Execute("select 1").Text(0);
      } catch (...) {
      }
      EXPECT_EQ(alive, "1") << "the planted holder's session was ended";
      EXPECT_EQ(otherLines.find("無回應"), std::string::npos) << otherLines;
      frozen->Close();  // the lock goes with it
      EXPECT_TRUE(SessionGone(*otherHq.get(), pid)) << "the planted holder's session " << pid;
    }
    watching.Release(otherHq);
    const std::string floorLine =
        "設定 LeaseTimeout 3秒低於下限,改以" + std::to_string(kLeaseTimeoutFloorSeconds) + "秒計\n";
    const size_t said = otherLines.find(floorLine);
    EXPECT_EQ(said != std::string::npos, std::string(c.leaseTimeout) == "3") << otherLines;
    if (said != std::string::npos) {
      EXPECT_EQ(otherLines.find(floorLine, said + 1), std::string::npos) << "said once";
    }
  }
}

// A holder frozen inside a store's order: its transaction in the store's
// database holds the order's rows. Taking over ends every session that
// carries the holder's mark, so the rows are free at once; sessions of
// other processes are left alone.
TEST_F(ServiceLeaseTest, TakingOverEndsEverySessionOfTheSilentHolder) {
  const std::string table = test::Unique("lease_store_rows");
  auto admin = OpenAs(test::Unique("admin"), "ZS001");
  admin->Execute("create table " + table + " (OrderNo varchar(16) primary key, Qty int)");
  admin->Execute("insert into " + table + " values ('PO1', 1)");
  const std::string frozenHolder = test::Unique("frozen");
  auto frozen = PlantHolder(frozenHolder);
  auto store = OpenAs(frozenHolder, "ZS001");
  auto bystander = OpenAs(test::Unique("bystander"), "ZS001");
  const std::string storePid = store->Execute("select pg_backend_pid()").Text(0);
  store->BeginTrans();
  store->Execute("update " + table + " set Qty = 2 where OrderNo = 'PO1'");

  Settings standby = settings;
  standby.LeaseTimeout = "12";
  ASSERT_EQ(otherLease.Hold(otherHq, standby, otherActivity), LeaseState::Standby);
  clock.Advance(13);
  ASSERT_EQ(otherLease.Hold(otherHq, standby, otherActivity), LeaseState::Active) << otherLines;
  EXPECT_TRUE(SessionGone(*admin, storePid)) << "the frozen holder's store session " << storePid;
  // The rows it held are free: no lock wait (a lock_timeout would end it).
  admin->Execute("set lock_timeout = '3s'");
  long changed = 0;
  EXPECT_NO_THROW(
      admin->Execute("update " + table + " set Qty = 3 where OrderNo = 'PO1'", &changed))
      << "waited for the row the frozen holder's store session held";
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(bystander->Execute("select count(*) from " + table).Text(0), "1");
  admin->Execute("drop table " + table);
}

// A connection broken on this side while the server still keeps its
// session: the service takes its lease back at once instead of standing
// by against itself.
TEST_F(ServiceLeaseTest, TheServiceTakesBackTheLeaseOfItsOwnEarlierSession) {
  ASSERT_EQ(lease.Hold(hq, settings, activity), LeaseState::Active);
  std::unique_ptr<Connection> lost(hq.slot().release());  // the server still has it
  ASSERT_TRUE(ConnectServer(hq, settings, activity));
  EXPECT_EQ(lease.Hold(hq, settings, activity), LeaseState::Active);
  EXPECT_EQ(lines.find("待命"), std::string::npos) << lines;
  EXPECT_NE(lines.find("接手 收回本機先前連線所持有的接收權,目錄:" + incoming), std::string::npos)
      << lines;
  EXPECT_EQ(otherLease.Hold(otherHq, settings, otherActivity), LeaseState::Standby);
}

// The own earlier session is known by its id and its login time: a later
// session given the same id (the server reuses them) is never ended.
TEST_F(ServiceLeaseTest, AnEarlierSessionIsEndedOnlyWhenItsLoginTimeMatches) {
  auto earlier = OpenAs(holder);
  const std::int64_t key = LeaseKey(incoming);
  earlier->Execute("select pg_advisory_lock(" + std::to_string(key) + ")");
  Recordset started = earlier->Execute(SessionStartSql(earlier->Dialect()));
  const long pid = std::stol(started.Text(0));
  const std::string login = started.Text(1);
  Connection& asker = *otherHq.get();
  EXPECT_EQ(
      asker.Execute(EndOwnEarlierSessionSql(asker.Dialect(), key, pid, "2000-01-01 00:00:00+00"))
          .Text(0),
      "0");
  EXPECT_EQ(earlier->Execute("select 1").Text(0), "1");
  EXPECT_EQ(asker.Execute(EndOwnEarlierSessionSql(asker.Dialect(), key, pid, login)).Text(0), "1");
  EXPECT_TRUE(SessionGone(asker, std::to_string(pid))) << "the earlier session " << pid;
}

// A holder replaced while it was inside a file (frozen, then woken) finds
// the lease gone before it touches the next file.
TEST_F(ServiceLeaseTest, AReplacedHolderTouchesNoFurtherFile) {
  ServiceState state;
  MainModel model{state};
  state.settings = settings;
  std::vector<std::string> handled;
  KindHandlers handlers;
  auto admin = OpenAs(test::Unique("admin"));
  const std::string holderPid = Pid(hq);
  handlers.se = [&](PassContext&, PassFile& p) {
    handled.push_back(p.name);
    p.message = "SE " + p.name;
    if (handled.size() > 1) return;
    // Meanwhile a standby ended this session and took the lease.
    admin->Execute("select pg_terminate_backend(" + holderPid + ")");
    ASSERT_EQ(OtherTakesOver(), LeaseState::Active);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  };
  test::Spit(incoming + "/SE20240131_S001.txt", "x");
  test::Spit(incoming + "/SE20240131_S002.txt", "x");
  ASSERT_EQ(lease.Hold(hq, settings, activity), LeaseState::Active);
  RunReceivePass(state, hq, activity, handlers, &lease);
  EXPECT_EQ(handled.size(), 1u);
}

}  // namespace
}  // namespace tovrak
