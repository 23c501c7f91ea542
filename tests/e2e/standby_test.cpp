// Two services without a window on one incoming directory, as two machines
// on a shared mount: one imports, the other stands by and touches nothing;
// when the active one is killed, the standby takes over the next files.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "db/db_test_env.h"
#include "db/lease_life.h"
#include "e2e_env.h"
#include "real_program.h"
#include "support/test_env.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(StandbyTest, EachFileIsImportedOnceAndTheStandbyTakesOverFromAKilledService) {
  ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
  const Day day = UniqueDay(4);
  TempDir root;
  const std::string incoming = root / "FTPDir/StoreDD";
  fs::create_directories(incoming);
  auto hq = OpenDatabase("ZHQ");
  // A daily data file of a store of its own; the activity line it gives.
  auto drop = [&](const std::string& store) {
    return "成功轉入SE資料檔,檔名:" + incoming + "/" + DropDailyFile(incoming, store, day, 5);
  };

  std::vector<std::unique_ptr<RealProgram>> services;
  for (const char* stem : {"TovrakStandbyA", "TovrakStandbyB"}) {
    fs::create_directories(root / stem);
    services.push_back(std::make_unique<RealProgram>(root / stem, stem, Build::Headless));
    services.back()->WriteServiceIni(incoming, "", {{"CheckInterval", "1"}});
  }
  std::vector<std::string> stores, lines;
  for (int n = 0; n < 3; ++n) stores.push_back(ShortUnique("W"));
  for (const std::string& s : stores) lines.push_back(drop(s));
  for (auto& s : services) s->Start();

  // 30 seconds to the automatic start; then one takes the lease.
  auto both = [&] { return services[0]->Output() + services[1]->Output(); };
  auto allImported = [&] {
    const std::string out = both();
    for (const std::string& l : lines)
      if (out.find(l) == std::string::npos) return false;
    return out.find("待命") != std::string::npos;
  };
  for (int i = 0; i < 1200 && !allImported(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(allImported()) << both();
  const int active = services[0]->Output().find("成功轉入") != std::string::npos ? 0 : 1;
  RealProgram& standby = *services[1 - active];
  for (const std::string& l : lines) EXPECT_EQ(Occurrences(both(), l), 1u) << l;
  EXPECT_EQ(
      Occurrences(both(), "  待命  另一部主機正在接收此目錄的檔案,本機待命中,目錄:" + incoming), 1u)
      << both();
  EXPECT_EQ(standby.Output().find("資料轉入"), std::string::npos) << standby.Output();
  for (const std::string& s : stores)
    EXPECT_EQ(ImportLogRows(*hq, "SE" + day.digits + "_" + s + ".txt"), 1) << s;

  // The active machine dies: its session, and with it the lease, ends.
  services[active]->Kill();
  std::vector<std::string> next = {drop(ShortUnique("W")), drop(ShortUnique("W"))};
  next.push_back("  接手  本機接手接收此目錄的檔案,目錄:" + incoming);
  ASSERT_TRUE(standby.WaitForOutput(next, 60)) << standby.Output();
  EXPECT_TRUE(fs::is_empty(incoming)) << "every file imported and moved";
  EXPECT_EQ(standby.Terminate(30), 0);
}

// The active service frozen (SIGSTOP: a hang, a stalled machine) keeps
// its session on the server; the standby sees no sign of life, ends that
// session and takes over. Woken, the old holder touches no file.
TEST(StandbyTest, AFrozenHolderIsReplacedAndWokenTouchesNothing) {
  ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
  const Day day = UniqueDay(6);
  TempDir root;
  const std::string incoming = root / "FTPDir/StoreDD";
  fs::create_directories(incoming);
  auto hq = OpenDatabase("ZHQ");
  std::vector<std::string> names;
  auto drop = [&] {
    names.push_back(DropDailyFile(incoming, ShortUnique("F"), day, 5));
    return "成功轉入SE資料檔,檔名:" + incoming + "/" + names.back();
  };
  std::vector<std::unique_ptr<RealProgram>> services;
  for (const char* stem : {"TovrakFrozenA", "TovrakFrozenB"}) {
    fs::create_directories(root / stem);
    services.push_back(std::make_unique<RealProgram>(root / stem, stem, Build::Headless));
    services.back()->WriteServiceIni(incoming, "", {{"CheckInterval", "1"}, {"LeaseTimeout", "3"}});
  }
  const std::string first = drop();
  for (auto& s : services) s->Start();
  auto both = [&] { return services[0]->Output() + services[1]->Output(); };
  for (int i = 0; i < 1200; ++i) {
    const std::string out = both();
    if (out.find(first) != std::string::npos && out.find("待命") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const int active = services[0]->Output().find(first) != std::string::npos ? 0 : 1;
  RealProgram& holder = *services[active];
  RealProgram& standby = *services[1 - active];
  ASSERT_NE(standby.Output().find("待命"), std::string::npos) << both();

  holder.Freeze();
  const auto frozenAt = std::chrono::steady_clock::now();
  const std::string whileFrozen = drop();
  // LeaseTimeout 3 is below the floor: the standby said so once, and waits the floor.
  ASSERT_TRUE(standby.WaitForOutput(
      {whileFrozen, "另一部主機已超過" + std::to_string(kLeaseTimeoutFloorSeconds) +
                        "秒無回應,結束其資料庫連線"},
      60))
      << standby.Output();
  EXPECT_EQ(Occurrences(standby.Output(), "LeaseTimeout 3秒低於下限"), 1u) << standby.Output();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - frozenAt).count();
  EXPECT_LT(seconds, 30) << "taken over after " << seconds << " s";

  holder.Wake();
  const size_t seenBefore = holder.Output().size();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::string afterWaking = drop();
  ASSERT_TRUE(standby.WaitForOutput({afterWaking}, 60)) << standby.Output();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(holder.Output().find("成功轉入", seenBefore), std::string::npos) << holder.Output();
  EXPECT_TRUE(holder.Running());
  for (const std::string& n : names) EXPECT_EQ(ImportLogRows(*hq, n), 1) << n;
  EXPECT_TRUE(fs::is_empty(incoming));
  EXPECT_EQ(holder.Terminate(30), 0);
  EXPECT_EQ(standby.Terminate(30), 0);
}

// Two services given one incoming directory in two spellings (a linked
// parent with a trailing separator, and "/./"), started before it exists (a
// share mounted after boot): once it appears one of them works on it, and
// every file is imported once.
TEST(StandbyTest, TwoSpellingsOfADirectoryMadeAfterTheStartShareOneLease) {
  ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
  const Day day = UniqueDay(7);
  TempDir root;
  fs::create_directories(root / "mnt");
  fs::create_directory_symlink(root / "mnt", root / "link");
  const std::string incoming = root / "mnt/StoreDD";
  const std::vector<std::string> spellings = {root / "link/StoreDD/",
                                              root.path() + "/mnt/./StoreDD"};
  auto hq = OpenDatabase("ZHQ");
  std::vector<std::unique_ptr<RealProgram>> services;
  for (size_t i = 0; i < spellings.size(); ++i) {
    const std::string stem = i == 0 ? "TovrakSpellingA" : "TovrakSpellingB";
    fs::create_directories(root / stem);
    services.push_back(std::make_unique<RealProgram>(root / stem, stem, Build::Headless));
    services.back()->WriteServiceIni(spellings[i], "", {{"CheckInterval", "1"}});
    services.back()->Start();
  }
  // Both started and working (the directory still missing), then it appears.
  for (auto& s : services) ASSERT_TRUE(s->WaitForOutput({"  START  "}, 90)) << s->Output();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  fs::create_directory(incoming);
  std::vector<std::string> stores;
  for (int n = 0; n < 4; ++n) {
    stores.push_back(ShortUnique("L"));
    DropDailyFile(incoming, stores.back(), day, 20);
  }
  for (int i = 0; i < 600 && !fs::is_empty(incoming); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::string both = services[0]->Output() + services[1]->Output();
  EXPECT_TRUE(fs::is_empty(incoming)) << both;
  EXPECT_NE(both.find("待命"), std::string::npos) << both;
  for (const std::string& store : stores) {
    EXPECT_EQ(Count(*hq, "SELECT count(*) FROM OCHECK WHERE StoreID = '" + store + "'"), 20)
        << store;
    EXPECT_EQ(ImportLogRows(*hq, "SE" + day.digits + "_" + store + ".txt"), 1) << store;
  }
  for (auto& s : services) EXPECT_EQ(s->Terminate(30), 0);
}

// A holder whose import waits for a lock far longer than the standby's
// limit keeps proving life: it is never replaced, and imports the file once.
TEST(StandbyTest, AHolderWaitingForALockIsNotReplaced) {
  ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
  const Day day = UniqueDay(8);
  TempDir root;
  const std::string incoming = root / "FTPDir/StoreDD";
  fs::create_directories(incoming);
  auto hq = OpenDatabase("ZHQ");
  std::vector<std::unique_ptr<RealProgram>> services;
  for (const char* stem : {"TovrakLockedA", "TovrakLockedB"}) {
    fs::create_directories(root / stem);
    services.push_back(std::make_unique<RealProgram>(root / stem, stem, Build::Headless));
    services.back()->WriteServiceIni(incoming, "", {{"CheckInterval", "1"}, {"LeaseTimeout", "3"}});
    services.back()->Start();
  }
  auto both = [&] { return services[0]->Output() + services[1]->Output(); };
  for (int i = 0; i < 1200 && both().find("待命") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_NE(both().find("待命"), std::string::npos) << both();
  const int active = services[0]->Output().find("待命") == std::string::npos ? 0 : 1;

  const std::string store = ShortUnique("K");
  // A row of the store's day, locked: the import's delete of the day waits for it.
  const std::string where = " WHERE StoreID = '" + store + "' AND OPDate = '" + day.slashed + "'";
  hq->Execute("INSERT INTO OCHECK (StoreID, OPDate, CheckNo) VALUES ('" + store + "', '" +
              day.slashed + "', 'OLD')");
  auto holder = OpenDatabase("ZHQ");
  holder->BeginTrans();
  holder->Execute("SELECT 1 FROM OCHECK" + where + " FOR UPDATE");
  const std::string name = DropDailyFile(incoming, store, day, 20);
  // Longer than the limit (LeaseTimeout 3 counts as the floor).
  std::this_thread::sleep_for(std::chrono::seconds(kLeaseTimeoutFloorSeconds + 5));
  holder->RollbackTrans();
  const std::string line = "成功轉入SE資料檔,檔名:" + incoming + "/" + name;
  ASSERT_TRUE(services[active]->WaitForOutput({line}, 60)) << both();
  EXPECT_EQ(both().find("無回應"), std::string::npos) << both();
  EXPECT_EQ(services[1 - active]->Output().find("接手"), std::string::npos) << both();
  EXPECT_EQ(Count(*hq, "SELECT count(*) FROM OCHECK WHERE StoreID = '" + store + "'"), 20);
  for (auto& s : services) EXPECT_EQ(s->Terminate(30), 0);
}

}  // namespace
}  // namespace tovrak::test
