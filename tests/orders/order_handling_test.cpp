// What a pass does with order and pick-up files: the messages it logs and
// the delivery plan of an imported order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "db/dialect.h"
#include "db/hq_connection.h"
#include "db/pass_context.h"
#include "orders/order_handling.h"
#include "orders_test_env.h"
#include "support/store_files.h"

namespace tovrak::test {
namespace {

class OrderHandlingTest : public OrdersTest {
 protected:
  std::string NewOrder() {
    static int counter = 0;
    const std::string order = "G" + std::to_string(::getpid()) + "x" + std::to_string(++counter);
    ordersToForget.push_back(order);
    return order;
  }
  PassFile pass;
};

TEST_F(OrderHandlingTest, ImportedOrderIsLoggedAsImportedEvenWhenItsPlanIsRefused) {
  const std::string order = NewOrder();
  // A store order shipping today: the plan is refused, the order is in.
  pass.name = "PO" + order + ".txt";
  WriteStoreFile(inDir + "/" + pass.name, {"TABLECSV_PO_H", "OrderNo,OrderType,ShipDate",
                                           "'" + order + "','1',#2024/01/31#"});
  HandlePO(Ctx(), pass);
  EXPECT_EQ(pass.message, "成功轉入PO訂單,檔名:" + pass.name);
  EXPECT_EQ(pass.orderNo, order);
  EXPECT_FALSE(std::filesystem::exists(inDir + "/" + pass.name)) << "a refused plan moves the file";
  const std::string reason = "超過時限,無法更新,訂單號:" + order;
  // The refused plan's row, then the order's own, both with the order.
  EXPECT_EQ(APLog(order), Logged(Rows{{"產生配送檔", reason, "<none>"},
                                      {"資料轉入", pass.message, pass.storeID}}));
  EXPECT_NE(Trace().find(reason + ", 檔案:" + pass.name + "\r\n"), std::string::npos);
}

// A program ended while the plan is built must find the file again: it
// leaves the incoming directory only once the plan is done.
TEST_F(OrderHandlingTest, TheFileLeavesTheIncomingDirectoryOnlyAfterThePlan) {
  const std::string store = UniqueStoreID();
  const std::string order = "240131S" + store + "-1";
  ordersToForget.push_back(order);
  pass.name = "PO" + order + ".txt";
  WriteStoreFile(inDir + "/" + pass.name,
                 FillTemplate("store_order.txt",
                              {{"ORDERNO", order}, {"STORE", store}, {"STATUS", "新訂單"}}));
  struct Watcher : RecordingUi {
    void ProcessEvents() override {
      RecordingUi::ProcessEvents();
      // The plan lets events run once it has removed the old plan.
      if (hq->LastStatement().find("Delete from prodplan") != std::string::npos)
        inIncomingDuringPlan = std::filesystem::exists(file);
    }
    Connection* hq = nullptr;
    std::string file;
    std::optional<bool> inIncomingDuringPlan;
  } watcher;
  watcher.hq = hq.get();
  watcher.file = inDir + "/" + pass.name;
  SetUi(&watcher);
  HandlePO(Ctx(), pass);
  SetUi(&ui);

  EXPECT_EQ(pass.message, "成功轉入PO訂單,檔名:" + pass.name);
  EXPECT_EQ(watcher.inIncomingDuringPlan, std::optional<bool>(true));
  EXPECT_FALSE(std::filesystem::exists(watcher.file));
  EXPECT_TRUE(std::filesystem::exists(dir / store + "/" + pass.name));
}

// The database fails while the plan is written: the order is in, its plan
// is not, so the file stays for the next pass, which imports the order again
// and writes its plan once, and reports its item without a factory once;
// the message says the file stays.
TEST_F(OrderHandlingTest, APlanTheDatabaseFailedToWriteLeavesItsFileForTheNextPass) {
  state.settings.DBCommandTimeout = "1";
  const std::string store = UniqueStoreID();
  // Private plan tables first on the search path: a lock stops no other test.
  const std::string schema = Unique("plan");
  auto searchPath = [&] { Exec(*hq.get(), "SET search_path = " + schema + ", public"); };
  ASSERT_TRUE(ConnectServer(hq, state.settings, activity));  // headquarters with the limit
  Exec(*hq.get(), "CREATE SCHEMA " + schema + "; CREATE TABLE " + schema +
                      ".PRODPLAN (LIKE public.PRODPLAN INCLUDING ALL); CREATE UNIQUE INDEX ON " +
                      schema + ".PRODPLAN (StoreID, ItemName); CREATE TABLE " + schema +
                      ".ProdFSet (LIKE public.ProdFSet INCLUDING ALL); INSERT INTO " + schema +
                      ".ProdFSet (StoreID, ItemName, TypeNO, FactoryID) VALUES (" + QuotStr(store) +
                      ", 'A1', 1, 'F1'), (" + QuotStr(store) + ", 'B1', 1, 'F2')");
  searchPath();
  const std::string order = "240131S" + store + "-1";
  ordersToForget.push_back(order);
  pass.name = "PO" + order + ".txt";
  const std::string incoming = inDir + "/" + pass.name;
  WriteStoreFile(incoming, {"TABLECSV_PO_H", "OrderNo,OrderType,StoreID,ShipDate",
                            "'" + order + "','1','" + store + "',#2024/02/01#", "TABLECSV_PO_I",
                            "OrderNo,ListNo,TypeNo,ItemName,Qty", "'" + order + "',1,2,'綠豆椪',1",
                            "'" + order + "',2,1,'A1',2", "'" + order + "',3,1,'B1',3"});
  const std::string unset = "未設定工廠別:2-綠豆椪";
  auto reported = [&] {
    return Query(*hq.get(), "SELECT count(*) FROM xxAPLOG WHERE LogMsg = " + QuotStr(unset) +
                                " AND RNo >= " + std::to_string(firstLogRow))
        .at(0)
        .at(0);
  };

  // The session is ended from outside once the old plan is deleted.
  struct Terminator : RecordingUi {
    void ProcessEvents() override {
      RecordingUi::ProcessEvents();
      if (!armed || hq->LastStatement().find("Delete from prodplan") == std::string::npos) return;
      armed = false;
      admin->Execute("select pg_terminate_backend(" + pid + ")");
      // Gone before the plan's next statement reaches it.
      while (!admin->Execute("select 1 from pg_stat_activity where pid = " + pid).Eof()) {
      }
    }
    bool armed = false;
    Connection* hq = nullptr;
    Connection* admin = nullptr;
    std::string pid;
  } terminator;
  auto other = Open(Backend::Libpq);
  struct Case {
    const char* what;
    std::function<void()> fail, heal;
  };
  // Another session's open transaction holds what the plan needs past the time limit.
  auto held = [&](const std::string& sql) {
    return [&, sql] {
      other->BeginTrans();
      other->Execute(sql);
    };
  };
  auto release = [&] { other->RollbackTrans(); };
  const Case cases[] = {
      {"the old plan's deletion waits for a lock",
       held("LOCK TABLE " + schema + ".PRODPLAN IN ACCESS EXCLUSIVE MODE"), release},
      {"the factory look-ups wait for a lock",
       held("LOCK TABLE " + schema + ".ProdFSet IN ACCESS EXCLUSIVE MODE"), release},
      {"a plan row waits for another session's row",
       held("INSERT INTO " + schema + ".PRODPLAN (StoreID, ItemName) VALUES (" + QuotStr(store) +
            ", 'B1')"),
       release},
      {"the session ends",
       [&] {
         terminator.hq = hq.get();
         terminator.admin = other.get();
         terminator.pid = Query(*hq.get(), "select pg_backend_pid()").at(0).at(0);
         terminator.armed = true;
         SetUi(&terminator);
       },
       [&] {
         SetUi(&ui);
         ASSERT_TRUE(ConnectServer(hq, state.settings, activity));
         searchPath();
       }},
  };
  const std::string planRows =
      "SELECT ItemName, FactoryID, Qty FROM PRODPLAN WHERE StoreID = " + QuotStr(store) +
      " ORDER BY ItemName";
  int reports = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fail();
    HandlePO(Ctx(), pass);
    c.heal();
    const std::string kept = "PO訂單配送資料無法寫入資料庫,檔案保留待下次轉入, 檔名:" + pass.name;
    EXPECT_EQ(pass.message, kept);
    EXPECT_NE(Trace().find(kept + "\r\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(incoming));
    EXPECT_TRUE(Query(*hq.get(), planRows).empty());
    EXPECT_TRUE(ui.warnings.empty()) << ui.warnings.front().text;

    // The next pass: the order again, its plan once.
    HandlePO(Ctx(), pass);
    EXPECT_EQ(pass.message, "成功轉入PO訂單,檔名:" + pass.name);
    EXPECT_FALSE(std::filesystem::exists(incoming));
    EXPECT_EQ(Query(*hq.get(), planRows), (Rows{{"A1", "F1", "2"}, {"B1", "F2", "3"}}));
    EXPECT_EQ(Query(*hq.get(), "SELECT count(*) FROM PO_I WHERE OrderNo = " + QuotStr(order)),
              (Rows{{"3"}}));
    EXPECT_EQ(reported(), std::to_string(++reports)) << "the item is reported once";
    // Back into the incoming directory for the next case.
    std::filesystem::rename(dir / store + "/" + pass.name, incoming);
    Exec(*hq.get(), "DELETE FROM PRODPLAN");
  }
  Exec(*hq.get(), "SET search_path = public; DROP SCHEMA " + schema + " CASCADE");
}

TEST_F(OrderHandlingTest, NonStoreOrderNeedsNoPlanAndNoReport) {
  const std::string order = NewOrder();
  pass.name = "PO" + order + ".txt";
  WriteStoreFile(inDir + "/" + pass.name,
                 {"TABLECSV_PO_H", "OrderNo,OrderType", "'" + order + "','2'"});
  HandlePO(Ctx(), pass);
  EXPECT_EQ(pass.message, "成功轉入PO訂單,檔名:" + pass.name);
  EXPECT_EQ(APLog(order), Logged(Rows{{"資料轉入", pass.message, pass.storeID}}));
}

// The order, its plan and its log row commit together at headquarters: a
// commit the server refuses leaves none of them, no success reported, and
// the file where it was; the next pass imports it once.
TEST_F(OrderHandlingTest, AnOrderWhoseCommitIsRefusedLeavesNothingAndItsFile) {
  const std::string schema = Unique("commit");
  Exec(*hq.get(), "CREATE SCHEMA " + schema + "; CREATE TABLE " + schema +
                      ".xxAPLOG (LIKE public.xxAPLOG INCLUDING ALL); CREATE FUNCTION " + schema +
                      ".refuse() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION "
                      "'refused at commit'; END$$; CREATE CONSTRAINT TRIGGER refuse AFTER INSERT "
                      "ON " +
                      schema +
                      ".xxAPLOG DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
                      "EXECUTE FUNCTION " +
                      schema + ".refuse(); SET search_path = " + schema + ", public");
  const std::string order = NewOrder();
  pass.name = "PO" + order + ".txt";
  WriteStoreFile(inDir + "/" + pass.name,
                 {"TABLECSV_PO_H", "OrderNo,OrderType", "'" + order + "','2'"});
  const std::string headers = "SELECT count(*) FROM public.PO_H WHERE OrderNo = " + QuotStr(order);
  HandlePO(Ctx(), pass);
  EXPECT_EQ(pass.message, "PO訂單轉入失敗, 檔名:" + pass.name);
  EXPECT_FALSE(pass.apLogWritten);
  EXPECT_EQ(pass.rows, 0);
  EXPECT_TRUE(std::filesystem::exists(inDir + "/" + pass.name));
  EXPECT_EQ(Query(*hq.get(), headers), (Rows{{"0"}}));
  EXPECT_EQ(Query(*hq.get(), "SELECT count(*) FROM " + schema + ".xxAPLOG"), (Rows{{"0"}}));

  Exec(*hq.get(), "DROP TRIGGER refuse ON " + schema + ".xxAPLOG");
  HandlePO(Ctx(), pass);
  EXPECT_EQ(pass.message, "成功轉入PO訂單,檔名:" + pass.name);
  EXPECT_FALSE(std::filesystem::exists(inDir + "/" + pass.name));
  EXPECT_EQ(Query(*hq.get(), headers), (Rows{{"1"}}));
  EXPECT_EQ(Query(*hq.get(), "SELECT count(*) FROM " + schema + ".xxAPLOG"), (Rows{{"1"}}));
  Exec(*hq.get(), "SET search_path = public; DROP SCHEMA " + schema + " CASCADE");
}

TEST_F(OrderHandlingTest, FailuresAreLoggedAndTraced) {
  const std::string order = NewOrder();
  pass.name = "PO" + order + ".txt";
  WriteStoreFile(inDir + "/" + pass.name, {"TABLECSV_PO_H"});
  HandlePO(Ctx(), pass);
  EXPECT_EQ(pass.message, "PO訂單轉入失敗, 檔名:" + pass.name);
  EXPECT_NE(Trace().find("PO訂單轉入失敗, 檔名:" + pass.name + "\r\n"), std::string::npos);

  pass.name = "PT_missing.txt";
  HandlePT(Ctx(), pass);
  EXPECT_EQ(pass.message, "PT訂單取貨檔轉入失敗, 檔名:PT_missing.txt");
  EXPECT_NE(Trace().find("PT訂單取貨檔轉入失敗, 檔名:PT_missing.txt\r\n"), std::string::npos);

  Exec(*hq.get(), "INSERT INTO PO_H (OrderNo) VALUES (" + QuotStr(order) + ")");
  pass.name = "PT" + order + ".txt";
  WriteStoreFile(inDir + "/" + pass.name, {"x"});
  HandlePT(Ctx(), pass);
  EXPECT_EQ(pass.message, "成功轉入PT訂單取貨檔,檔名:" + pass.name);
}

}  // namespace
}  // namespace tovrak::test
