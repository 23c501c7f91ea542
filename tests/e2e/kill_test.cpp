// The real program ended in the middle of its work, then started again: a
// killed daily data file leaves the store's day whole, old or new; a
// killed delivery plan leaves the order file for the next run, which
// builds the plan; an exit asked for while a statement waits for a lock
// held elsewhere ends the program at once and leaves the file. Every file
// waits in the incoming directory until a run imports it whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "db/db_test_env.h"
#include "db/dialect.h"
#include "e2e_env.h"
#include "orders_test_env.h"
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

// A store's day of three old rows at headquarters and, waiting in the
// incoming directory, a daily data file of kRows new rows for that day;
// `program` is set up on them and started; the scene ends once its import
// is under way (a row of the old day cannot be locked).
class LargeDayKill : public ::testing::Test {
 protected:
  static constexpr long kRows = 200000;

  void StartImport(const std::string& stem, Build build, const std::string& storePrefix,
                   int dayOffset) {
    ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
    day = UniqueDay(dayOffset);
    store = ShortUnique(storePrefix);
    where = " WHERE storeid = '" + store + "' AND opdate = '" + day.iso + "'";
    app = root / "app";
    incoming = root / "FTPDir/StoreDD";
    fs::create_directories(app);
    fs::create_directories(incoming);
    hq = OpenDatabase("ZHQ");
    for (int n = 1; n <= 3; ++n)
      hq->Execute("INSERT INTO OCHECK (storeid, opdate, CheckNo) VALUES ('" + store + "', '" +
                  day.iso + "', 'OLD" + std::to_string(n) + "')");
    name = "SE" + day.digits + "_" + store + ".txt";
    bytes = StoreFileBytes(DailyLines(store, day, kRows, "NEW"));
    Spit(incoming + "/." + name, bytes);  // appears whole, as an upload would
    fs::rename(incoming + "/." + name, incoming + "/" + name);

    program = std::make_unique<RealProgram>(app, stem, build);
    program->WriteServiceIni(incoming);
    program->Start();
    bool inProgress = false;
    for (int i = 0; i < 120 * 50 && !inProgress && program->Running(); ++i) {
      inProgress = OldRowsLocked(*hq, where);
      if (!inProgress) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(inProgress) << "the import never started\n" << program->Output();
  }

  // Waits for the server to end the program's transaction.
  void WaitForTheImportToEnd() {
    for (int i = 0; i < 600 && OldRowsLocked(*hq, where); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // The day is the old one and the file waits, whole.
  void ExpectTheOldDayAndTheFileWaiting() {
    EXPECT_EQ(Count(*hq, "SELECT count(*) FROM OCHECK" + where), 3);
    EXPECT_EQ(Count(*hq, "SELECT count(*) FROM OCHECK" + where + " AND CheckNo LIKE 'OLD%'"), 3);
    EXPECT_EQ(Slurp(incoming + "/" + name), bytes) << "the file must wait, whole, for the next run";
    EXPECT_FALSE(fs::exists(app + "/LOG/" + name));
  }

  // The day is the new one, whole, and the file moved into LOG.
  void ExpectTheNewDayAndTheFileMoved() {
    EXPECT_EQ(Count(*hq, "SELECT count(*) FROM OCHECK" + where), kRows) << "never a mix";
    EXPECT_EQ(Count(*hq, "SELECT count(DISTINCT CheckNo) FROM OCHECK" + where +
                             " AND CheckNo LIKE 'NEW%'"),
              kRows);
    EXPECT_FALSE(fs::exists(incoming + "/" + name));
    EXPECT_EQ(Slurp(app + "/LOG/" + name), bytes);
  }

  TempDir root;
  Day day;
  std::string store, where, app, incoming, name, bytes;
  std::unique_ptr<Connection> hq;
  std::unique_ptr<RealProgram> program;
};

TEST_F(LargeDayKill, AKilledImportLeavesTheOldDayAndTheNextRunImportsTheFileWhole) {
  ASSERT_NO_FATAL_FAILURE(StartImport("TovrakKill", Build::Window, "K", 2));
  program->Kill();

  // The server ends the dead program's transaction; then the day is what it was.
  WaitForTheImportToEnd();
  ExpectTheOldDayAndTheFileWaiting();

  program->Start();  // the killed run left no single-instance mark behind
  ASSERT_TRUE(program->WaitForOutput({"成功轉入SE資料檔,檔名:" + incoming + "/" + name}, 180))
      << program->Output();
  EXPECT_EQ(program->Terminate(), 0);
  ExpectTheNewDayAndTheFileMoved();
  EXPECT_EQ(Slurp(program->ErrorLog()), "");
}

// SIGTERM, as systemd stops the service, in the middle of the same import:
// the service without a window ends with 0 and leaves the day either
// wholly old with the file waiting, or wholly new with the file moved.
TEST_F(LargeDayKill, ATerminatedHeadlessServiceEndsWithZeroAndLeavesNoHalfImport) {
  ASSERT_NO_FATAL_FAILURE(StartImport("TovrakTerm", Build::Headless, "T", 5));
  EXPECT_EQ(program->Terminate(30), 0);

  WaitForTheImportToEnd();
  if (Count(*hq, "SELECT count(*) FROM OCHECK" + where) == 3)
    ExpectTheOldDayAndTheFileWaiting();
  else
    ExpectTheNewDayAndTheFileMoved();
  EXPECT_EQ(Slurp(program->ErrorLog()), "");
}

// The program's session waits for a lock on a statement that mentions
// `text` (its store id, say).
// Whether a session of `program` waits for a lock in a statement whose
// text holds `text` (the statements go prepared: their values are not in it).
bool WaitsForLock(Connection& conn, const RealProgram& program, const std::string& text) {
  return Count(conn,
               "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
               " AND application_name LIKE " +
                   QuotStr("Tovrak %:" + std::to_string(program.Pid()) + ":%") + " AND position(" +
                   QuotStr(text) + " in query) > 0") > 0;
}

// Polls `done` up to two minutes (the program starts its service after 30 s).
template <typename Done>
bool Eventually(RealProgram& program, Done done) {
  for (int i = 0; i < 120 * 50 && program.Running(); ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// One order of `store` shipping on `day`, one item with a factory: its plan
// is one row.
struct PlannedOrder {
  std::string store, orderNo, name, bytes;
};
PlannedOrder NewPlannedOrder(Connection& hq, const Day& day, const std::string& incoming) {
  PlannedOrder o;
  o.store = ShortUnique("D");
  o.orderNo = "K" + o.store;
  o.name = "PO" + o.orderNo + "_" + o.store + ".txt";
  o.bytes = StoreFileBytes({"TABLECSV_PO_H", "OrderNo,OrderType,StoreID,ShipDate",
                            "'" + o.orderNo + "','1','" + o.store + "',#" + day.slashed + "#",
                            "TABLECSV_PO_I", "OrderNo,ListNo,TypeNo,ItemName,Qty",
                            "'" + o.orderNo + "',1,1,'鮮奶油蛋糕',2"});
  hq.Execute("INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID) VALUES ('" + o.store +
             "', '鮮奶油蛋糕', 1, 'F1')");
  Spit(incoming + "/." + o.name, o.bytes);  // appears whole, as an upload would
  fs::rename(incoming + "/." + o.name, incoming + "/" + o.name);
  return o;
}

void ForgetPlannedOrder(Connection& hq, const PlannedOrder& o) {
  hq.Execute("DELETE FROM ProdFSet WHERE StoreID = '" + o.store + "'");
  hq.Execute("DELETE FROM PRODPLAN WHERE StoreID = '" + o.store + "'");
  hq.Execute("DELETE FROM PO_I WHERE OrderNo = '" + o.orderNo + "'");
  hq.Execute("DELETE FROM PO_H WHERE OrderNo = '" + o.orderNo + "'");
}

TEST(KillTest, AKilledDeliveryPlanIsBuiltByTheNextRunFromTheFileThatWaited) {
  ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
  const Day day = UniqueDay(5);
  TempDir root;
  const std::string app = root / "app", incoming = root / "FTPDir/StoreDD";
  fs::create_directories(app);
  fs::create_directories(incoming);
  auto hq = OpenDatabase("ZHQ");
  const PlannedOrder o = NewPlannedOrder(*hq, day, incoming);
  // An old plan of the same day and store, held by another session: the
  // plan's removal of it waits there, inside the order's transaction.
  hq->Execute(
      "INSERT INTO PRODPLAN (OrderNo, BatchID, OrderDate, ItemName, StoreID) VALUES "
      "('old', '1', '" +
      day.iso + "', '舊品', '" + o.store + "')");
  auto holder = OpenDatabase("ZHQ");
  holder->BeginTrans();
  holder->Execute("SELECT * FROM PRODPLAN WHERE StoreID = '" + o.store + "' FOR UPDATE");

  RealProgram program(app, "TovrakPlanKill");
  program.WriteServiceIni(incoming);
  program.Start();
  ASSERT_TRUE(
      Eventually(program, [&] { return WaitsForLock(*hq, program, "Delete from prodplan"); }))
      << "the plan never started\n"
      << program.Output();
  program.Kill();
  holder->RollbackTrans();

  // The order commits together with its plan: a program ended in between
  // leaves neither at headquarters.
  EXPECT_EQ(Count(*hq, "SELECT count(*) FROM PO_H WHERE OrderNo = '" + o.orderNo + "'"), 0)
      << "the order was committed without its plan";
  ASSERT_EQ(Slurp(incoming + "/" + o.name), o.bytes) << "the file must wait for the next run";

  program.Start();
  ASSERT_TRUE(program.WaitForOutput({"成功轉入PO訂單,檔名:" + o.name}, 180)) << program.Output();
  EXPECT_EQ(program.Terminate(), 0);
  EXPECT_EQ(Query(*hq, "SELECT OrderNo, ItemName, FactoryID, Qty FROM PRODPLAN WHERE StoreID = '" +
                           o.store + "'"),
            (Rows{{"P" + day.yymmdd + "S1", "鮮奶油蛋糕", "F1", "2"}}));
  EXPECT_EQ(Count(*hq, "SELECT count(*) FROM PO_I WHERE OrderNo = '" + o.orderNo + "'"), 1);
  EXPECT_FALSE(fs::exists(incoming + "/" + o.name));
  EXPECT_EQ(Slurp(root / "FTPDir/" + o.store + "/" + o.name), o.bytes);
  ForgetPlannedOrder(*hq, o);
}

TEST(KillTest, AnExitAskedForWhileAStatementWaitsForALockEndsTheProgramAndTheFileWaits) {
  ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
  const Day day = UniqueDay(6);
  TempDir root;
  const std::string app = root / "app", incoming = root / "FTPDir/StoreDD";
  fs::create_directories(app);
  fs::create_directories(incoming);
  auto hq = OpenDatabase("ZHQ");
  const PlannedOrder o = NewPlannedOrder(*hq, day, incoming);
  // The order's old rows, locked by another program: the import's removal
  // of them waits.
  hq->Execute("INSERT INTO PO_H (OrderNo, Status) VALUES ('" + o.orderNo + "', '舊')");
  hq->Execute("INSERT INTO PO_I (OrderNo, ItemName) VALUES ('" + o.orderNo + "', '舊品')");
  auto holder = OpenDatabase("ZHQ");
  holder->BeginTrans();
  holder->Execute("SELECT * FROM PO_I WHERE OrderNo = '" + o.orderNo + "' FOR UPDATE");

  RealProgram program(app, "TovrakLockExit");
  program.WriteServiceIni(incoming);
  program.Start();
  ASSERT_TRUE(Eventually(program, [&] { return WaitsForLock(*hq, program, "Delete from PO_I"); }))
      << "the import never started\n"
      << program.Output();
  // The lock stays: the program must not wait for it to end.
  EXPECT_EQ(program.Terminate(20), 0) << program.Output();
  holder->RollbackTrans();

  EXPECT_EQ(Slurp(incoming + "/" + o.name), o.bytes) << "the file must wait for the next run";
  EXPECT_EQ(Query(*hq, "SELECT Status FROM PO_H WHERE OrderNo = '" + o.orderNo + "'"),
            (Rows{{"舊"}}));
  EXPECT_EQ(Query(*hq, "SELECT ItemName FROM PO_I WHERE OrderNo = '" + o.orderNo + "'"),
            (Rows{{"舊品"}}));
  EXPECT_EQ(Count(*hq, "SELECT count(*) FROM PRODPLAN WHERE StoreID = '" + o.store + "'"), 0);
  ForgetPlannedOrder(*hq, o);
}

}  // namespace
}  // namespace tovrak::test
