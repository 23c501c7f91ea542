#include "db/service_lease.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/global_settings.h"
#include "db/db_test_env.h"
#include "db/hq_connection.h"
#include "service/receive_pass.h"
#include "shell/main_model.h"

namespace tovrak {
namespace {

long Count(Connection& conn, const std::string& sql) {
  return std::stol(conn.Execute(sql).Text(0));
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
    ASSERT_TRUE(ConnectServer(hq, settings, activity));
    ASSERT_TRUE(ConnectServer(otherHq, settings, otherActivity));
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

  Settings settings;
  std::string incoming;
  Headquarters otherHq;
  ActivityLog otherActivity;
  ServiceLease lease, otherLease;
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
  auto admin = Open(test::Backend::Libpq);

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
// own thread is busy for longer than the standby's limit; a holder silent
// for longer (frozen) has its session ended and the lease taken over.
TEST_F(ServiceLeaseTest, ASilentHolderIsReplacedAndALiveOneIsNot) {
  Settings impatient = settings;
  impatient.LeaseTimeout = "3";
  ASSERT_EQ(lease.Hold(hq, settings, activity), LeaseState::Active);
  // The holder's thread does not come back for 6 s (a long file).
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(otherLease.Hold(otherHq, impatient, otherActivity), LeaseState::Standby);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(lease.Hold(hq, settings, activity), LeaseState::Active);
  lease.Release(hq);

  // A holder that stopped proving life an hour ago, still holding its lock.
  auto frozen = Open(test::Backend::Libpq);
  const std::string key = std::to_string(LeaseKey(incoming));
  frozen->Execute("select pg_advisory_lock(" + key + ")");
  frozen->Execute(
      "insert into TovrakLease (LeaseKey, OrderDir, Holder, SessionID, Beat) values (" + key +
      ", 'x', 'frozen:1:0', pg_backend_pid(), now() - interval '1 hour') on conflict (LeaseKey) "
      "do update set Holder = excluded.Holder, SessionID = excluded.SessionID, Beat = "
      "excluded.Beat");
  const std::string pid = frozen->Execute("select pg_backend_pid()").Text(0);
  EXPECT_EQ(otherLease.Hold(otherHq, impatient, otherActivity), LeaseState::Active);
  EXPECT_EQ(Count(*hq.get(), "select count(*) from pg_stat_activity where pid = " + pid), 0);
  EXPECT_NE(otherLines.find("接手 另一部主機已超過3秒無回應,結束其資料庫連線,目錄:" + incoming),
            std::string::npos)
      << otherLines;
  EXPECT_THROW(frozen->Execute("select 1"), Error);  // its session is over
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

// A holder replaced while it was inside a file (frozen, then woken) finds
// the lease gone before it touches the next file.
TEST_F(ServiceLeaseTest, AReplacedHolderTouchesNoFurtherFile) {
  ServiceState state;
  MainModel model{state};
  state.settings = settings;
  std::vector<std::string> handled;
  KindHandlers handlers;
  auto admin = Open(test::Backend::Libpq);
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
