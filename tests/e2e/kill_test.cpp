// The real program killed in the middle of a large daily data file, then
// started again: the store's day is never a mix of old and new rows, and
// the file waits in the incoming directory until the next run imports it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "db/db_test_env.h"
#include "e2e_env.h"
#include "real_program.h"
#include "support/store_files.h"
#include "support/test_env.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;

// The file's import holds the locks of the old rows it deleted until its
// transaction ends: a row of them that cannot be locked means "in progress".
bool OldRowsLocked(Connection& conn, const std::string& where) {
  try {
    conn.Execute("SELECT 1 FROM OCHECK" + where + " FOR UPDATE NOWAIT");
    return false;
  } catch (const Error&) {
    return true;
  }
}

TEST(KillTest, AKilledImportLeavesTheOldDayAndTheNextRunImportsTheFileWhole) {
  ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
  constexpr long kRows = 200000;
  const Day day = UniqueDay(2);
  const std::string store = ShortUnique("K");
  const std::string where = " WHERE storeid = '" + store + "' AND opdate = '" + day.iso + "'";
  TempDir root;
  const std::string app = root / "app", incoming = root / "FTPDir/StoreDD";
  fs::create_directories(app);
  fs::create_directories(incoming);
  auto hq = OpenDatabase("ZHQ");
  for (int n = 1; n <= 3; ++n)
    hq->Execute("INSERT INTO OCHECK (storeid, opdate, CheckNo) VALUES ('" + store + "', '" +
                day.iso + "', 'OLD" + std::to_string(n) + "')");

  const std::string name = "SE" + day.digits + "_" + store + ".txt";
  const std::string bytes = StoreFileBytes(DailyLines(store, day, kRows, "NEW"));
  Spit(incoming + "/." + name, bytes);  // appears whole, as an upload would
  fs::rename(incoming + "/." + name, incoming + "/" + name);

  RealProgram program(app, "TovrakKill");
  program.WriteIni({{"CheckInterval", "2"},
                    {"DataSource", "127.0.0.1"},
                    {"DBPort", TestPgPort()},
                    {"OrderDir", incoming},
                    {"DBProvider", "POSTGRES"},
                    {"POTime", ""}});
  program.Start();
  bool inProgress = false;
  for (int i = 0; i < 120 * 50 && !inProgress && program.Running(); ++i) {
    inProgress = OldRowsLocked(*hq, where);
    if (!inProgress) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(inProgress) << "the import never started\n" << program.Output();
  program.Kill();

  // The server ends the dead program's transaction; then the day is what it was.
  for (int i = 0; i < 600 && OldRowsLocked(*hq, where); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Count(*hq, "SELECT count(*) FROM OCHECK" + where), 3);
  EXPECT_EQ(Count(*hq, "SELECT count(*) FROM OCHECK" + where + " AND CheckNo LIKE 'OLD%'"), 3);
  EXPECT_EQ(Slurp(incoming + "/" + name), bytes) << "the file must wait, whole, for the next run";

  program.Start();  // the killed run left no single-instance mark behind
  ASSERT_TRUE(program.WaitForOutput({"成功轉入SE資料檔,檔名:" + incoming + "/" + name}, 180))
      << program.Output();
  EXPECT_EQ(program.Terminate(), 0);
  EXPECT_EQ(Count(*hq, "SELECT count(*) FROM OCHECK" + where), kRows);
  EXPECT_EQ(
      Count(*hq, "SELECT count(DISTINCT CheckNo) FROM OCHECK" + where + " AND CheckNo LIKE 'NEW%'"),
      kRows);
  EXPECT_FALSE(fs::exists(incoming + "/" + name));
  EXPECT_EQ(Slurp(app + "/LOG/" + name), bytes);
  EXPECT_EQ(Slurp(program.ErrorLog()), "");
}

// SIGTERM, as systemd stops the service, in the middle of the same import:
// the service without a window ends with 0 and leaves the day either
// wholly old with the file waiting, or wholly new with the file moved.
TEST(KillTest, ATerminatedHeadlessServiceEndsWithZeroAndLeavesNoHalfImport) {
  ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
  constexpr long kRows = 200000;
  const Day day = UniqueDay(5);
  const std::string store = ShortUnique("T");
  const std::string where = " WHERE storeid = '" + store + "' AND opdate = '" + day.iso + "'";
  TempDir root;
  const std::string app = root / "app", incoming = root / "FTPDir/StoreDD";
  fs::create_directories(app);
  fs::create_directories(incoming);
  auto hq = OpenDatabase("ZHQ");
  for (int n = 1; n <= 3; ++n)
    hq->Execute("INSERT INTO OCHECK (storeid, opdate, CheckNo) VALUES ('" + store + "', '" +
                day.iso + "', 'OLD" + std::to_string(n) + "')");
  const std::string name = "SE" + day.digits + "_" + store + ".txt";
  const std::string bytes = StoreFileBytes(DailyLines(store, day, kRows, "NEW"));
  Spit(incoming + "/." + name, bytes);
  fs::rename(incoming + "/." + name, incoming + "/" + name);

  RealProgram program(app, "TovrakTerm", Build::Headless);
  program.WriteIni({{"CheckInterval", "2"},
                    {"DataSource", "127.0.0.1"},
                    {"DBPort", TestPgPort()},
                    {"OrderDir", incoming},
                    {"DBProvider", "POSTGRES"},
                    {"POTime", ""}});
  program.Start();
  bool inProgress = false;
  for (int i = 0; i < 120 * 50 && !inProgress && program.Running(); ++i) {
    inProgress = OldRowsLocked(*hq, where);
    if (!inProgress) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(inProgress) << "the import never started\n" << program.Output();
  EXPECT_EQ(program.Terminate(30), 0);

  for (int i = 0; i < 600 && OldRowsLocked(*hq, where); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const long rows = Count(*hq, "SELECT count(*) FROM OCHECK" + where);
  if (rows == 3) {
    EXPECT_EQ(Count(*hq, "SELECT count(*) FROM OCHECK" + where + " AND CheckNo LIKE 'OLD%'"), 3);
    EXPECT_EQ(Slurp(incoming + "/" + name), bytes) << "rolled back: the file waits, whole";
    EXPECT_FALSE(fs::exists(app + "/LOG/" + name));
  } else {
    EXPECT_EQ(rows, kRows) << "never a mix of old and new rows";
    EXPECT_FALSE(fs::exists(incoming + "/" + name)) << "committed: the file is moved";
    EXPECT_EQ(Slurp(app + "/LOG/" + name), bytes);
  }
  EXPECT_EQ(Slurp(program.ErrorLog()), "");
}

}  // namespace
}  // namespace tovrak::test
