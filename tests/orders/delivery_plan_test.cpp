// The delivery plan of a store order, against the demo factories and
// item settings of the headquarters database.
#include <gtest/gtest.h>
#include <unistd.h>

#include "db/dialect.h"
#include "db/hq_connection.h"
#include "orders/delivery_plan.h"
#include "orders_test_env.h"

namespace tovrak::test {
namespace {

class DeliveryPlanTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    // Each entry is a factory code and a store ID split by a tab; GetFactory turns an F0 setting
    // into the code listed for the item's store, so for store 012 F0 becomes F2.
    hq.factories.AddItem("F1\t001");
    hq.factories.AddItem("F2\t012");
  }
  void Header(const std::string& order, const std::string& type, const std::string& shipDate,
              const std::string& store) {
    // Remembered in ordersToForget; an empty shipDate is inserted as NULL so a header can lack a
    // ship date.
    ordersToForget.push_back(order);
    Exec(*hq.get(), "INSERT INTO PO_H (OrderNo, OrderType, ShipDate, StoreID) VALUES (" +
                        QuotStr(order) + ", " + QuotStr(type) + ", " +
                        (shipDate.empty() ? "NULL" : QuotStr(shipDate)) + ", " + QuotStr(store) +
                        ")");
  }
  void Item(const std::string& order, int listNo, int typeNo, const std::string& name, int qty) {
    Exec(*hq.get(), "INSERT INTO PO_I (OrderNo, ListNo, TypeNo, ItemName, Qty) VALUES (" +
                        QuotStr(order) + ", " + std::to_string(listNo) + ", " +
                        std::to_string(typeNo) + ", " + QuotStr(name) + ", " + std::to_string(qty) +
                        ")");
  }
  // Rows by date, batch and row number; a NULL column reads as <null>, unlike the empty strings
  // the plan writes.
  Rows Plan(const std::string& store) {
    return Query(*hq.get(),
                 "SELECT OrderNo, BatchID, OrderDate, TypeNo, ItemName, FactoryID, Qty, KPType, "
                 "Remark, OrderTime "
                 "FROM PRODPLAN WHERE StoreID = " +
                     QuotStr(store) + " ORDER BY OrderDate, BatchID, RNo");
  }
  void ForgetPlan(const std::string& store) {
    Exec(*hq.get(), "DELETE FROM PRODPLAN WHERE StoreID = " + QuotStr(store));
  }
  // Sentinel: a test expecting it unchanged shows AutoGenSendData wrote no message.
  std::string message = "unset";
};

TEST_F(DeliveryPlanTest, StoreOrderRebuildsItsPlanPerItem) {
  // The demo store 012: 鮮奶油蛋糕 from F1, 芋泥蛋糕 from "F0", 綠豆椪 not set.
  const std::string order = "240131S012-2";
  ForgetOrder(order);
  ForgetPlan("012");
  // This order ships 2024/02/01, so its plan rows are numbered P240201S2 with batch 2, the digit
  // after the dash.
  Header(order, "1", "2024/02/01", "012");
  Item(order, 1, 1, "鮮奶油蛋糕", 0);  // quantity 0: skipped, does not count as first
  Item(order, 2, 1, "芋泥蛋糕", 3);
  Item(order, 3, 2, "綠豆椪", 6);
  Item(order, 4, 1, "鮮奶油蛋糕", 4);
  Item(order, 5, 1, "芋泥蛋糕", 5);  // the same name again: the first one made the row
  // The plan's earlier rows go; another batch's stay.
  Exec(*hq.get(),
       "INSERT INTO PRODPLAN (OrderNo, BatchID, OrderDate, ItemName, StoreID) VALUES "
       "('P240201S2', '2', '2024/02/01', '舊', '012'), ('P240201S1', '1', '2024/02/01', '別批', "
       "'012')");

  ASSERT_TRUE(AutoGenSendData(Ctx(), order, message));
  EXPECT_EQ(message, "unset");
  // 芋泥蛋糕 keeps quantity 3 from its first line, not 3+5, with F2 from the list; 鮮奶油蛋糕 takes 4 from
  // list number 4 since number 1 was skipped; the older batch-2 row is gone while batch 1's stays.
  EXPECT_EQ(Plan("012"),
            (Rows{{"P240201S1", "1", "2024/02/01", "<null>", "別批", "<null>", "<null>", "<null>",
                   "<null>", "<null>"},
                  {"P240201S2", "2", "2024/02/01", "1", "芋泥蛋糕", "F2", "3", "", "", ""},
                  {"P240201S2", "2", "2024/02/01", "1", "鮮奶油蛋糕", "F1", "4", "", "", ""}}));
  // 綠豆椪 has no factory setting for type 2, so it makes no row and is reported as type-name in
  // xxAPLOG and in the trace.
  EXPECT_EQ(APLog("綠豆椪"), Logged(Rows{{"產生配送資料", "未設定工廠別:2-綠豆椪", "<none>"}}));
  const std::string trace = Trace();
  EXPECT_NE(trace.find("轉入配送: " + order + "\r\n"), std::string::npos);
  EXPECT_NE(trace.find("未設定工廠別:2-綠豆椪\r\n"), std::string::npos);
  ForgetPlan("012");
  Exec(*hq.get(), "DELETE FROM xxAPLOG WHERE LogMsg = '未設定工廠別:2-綠豆椪'");
}

TEST_F(DeliveryPlanTest, RefusedOrdersLeaveThePlanAlone) {
  const std::string store = UniqueStoreID();
  const std::string base = "240131S" + store + "-";
  // A plan row every refused case must leave in place, checked at the end.
  Exec(*hq.get(),
       "INSERT INTO PRODPLAN (OrderNo, BatchID, OrderDate, ItemName, StoreID) VALUES "
       "('P240131S1', '1', '2024/01/31', '舊', " +
           QuotStr(store) + ")");
  struct Case {
    std::string order, type, shipDate;
    bool items;
    bool result;
    std::string message;
  };
  const std::string typeTwo = "T" + std::to_string(::getpid());  // no "S": batch 1
  // Only the type-2 order returns true; each message ends with the order number, and a ship date
  // of 2024/01/31 is refused where 2024/02/01 is accepted elsewhere.
  const std::vector<Case> cases = {
      {base + "7", "", "", false, false, "訂單號不存在:"},
      {typeTwo, "2", "2024/02/01", true, true, "非門市訂單:"},
      {base + "1", "1", "2024/01/31", true, false, "超過時限,無法更新,訂單號:"},
      {base + "X", "1", "2024/02/01", true, false, "批次號錯誤,訂單號:"},
      {base + "2", "1", "2024/02/01", false, false, "該訂單無明細資料,訂單號:"},
  };
  for (const Case& c : cases) {
    if (!c.type.empty()) Header(c.order, c.type, c.shipDate, store);
    if (c.items) Item(c.order, 1, 1, "鮮奶油蛋糕", 1);
    message = "unset";
    EXPECT_EQ(AutoGenSendData(Ctx(), c.order, message), c.result) << c.order;
    EXPECT_EQ(message, c.message + c.order);
  }
  EXPECT_EQ(Plan(store).size(), 1u);
  ForgetPlan(store);
}

TEST_F(DeliveryPlanTest, FactoryOfAnItem) {
  const std::string store = UniqueStoreID();
  Exec(*hq.get(), "INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID) VALUES (" +
                      QuotStr(store) + ", 'A', 1, 'F7'), (" + QuotStr(store) + ", 'B', 1, 'F0')");
  // Lookup by name, store and type: another type or name finds nothing and gives an empty code.
  EXPECT_EQ(GetFactory(Ctx(), "A", store, 1), "F7");
  EXPECT_EQ(GetFactory(Ctx(), "A", store, 2), "");
  EXPECT_EQ(GetFactory(Ctx(), "C", store, 1), "");
  EXPECT_EQ(GetFactory(Ctx(), "B", store, 1), "F0");  // the list has no factory of this store
  hq.factories.AddItem("F9\t" + store);
  // Once the list names a factory for this store, the F0 setting resolves to it.
  EXPECT_EQ(GetFactory(Ctx(), "B", store, 1), "F9");
  Exec(*hq.get(), "DELETE FROM ProdFSet WHERE StoreID = " + QuotStr(store));
}

TEST_F(DeliveryPlanTest, RefusedRowIsReportedAndTheOtherItemsArePlanned) {
  const std::string store = UniqueStoreID();
  Exec(*hq.get(), "INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID) VALUES (" +
                      QuotStr(store) + ", 'A', 1, 'F0'), (" + QuotStr(store) + ", 'B', 1, 'F1')");
  hq.factories.AddItem("F_CODE_TOO_LONG_FOR_PRODPLAN\t" + store);  // FactoryID holds 10 characters
  const std::string order = "240131S" + store + "-3";
  Header(order, "1", "2024/02/02", store);
  Item(order, 1, 1, "A", 1);
  Item(order, 2, 1, "B", 2);

  // A resolves through F0 to a code too long for FactoryID, so its insert fails; the call still
  // returns true, B is planned as P240202S3 from ship date and batch 3, and the refused row brings
  // one warning naming ADD_PRODPLAN and a log line of order, type and name.
  ASSERT_TRUE(AutoGenSendData(Ctx(), order, message));
  EXPECT_EQ(
      Query(*hq.get(), "SELECT OrderNo, ItemName, FactoryID, Qty FROM PRODPLAN WHERE StoreID = " +
                           QuotStr(store)),
      (Rows{{"P240202S3", "B", "F1", "2"}}));
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_NE(ui.warnings[0].text.find("ADD_PRODPLAN"), std::string::npos);
  EXPECT_EQ(APLog(order),
            Logged(Rows{{"產生配送資料", "新增配送資料錯誤:" + order + "-1-A", "<none>"}}));
  ForgetPlan(store);
  Exec(*hq.get(), "DELETE FROM ProdFSet WHERE StoreID = " + QuotStr(store));
}

// A plan that fails midway is undone, but what was reported about its items
// before the failure stays reported.
TEST_F(DeliveryPlanTest, ItemReportsOutliveAFailedPlan) {
  const std::string store = UniqueStoreID();
  const std::string unset = "未設" + store;  // no factory: reported
  Exec(*hq.get(), "INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID) VALUES (" +
                      QuotStr(store) + ", 'B', 1, 'F1')");
  const std::string order = "240131S" + store + "-4";
  Header(order, "1", "2024/02/02", store);
  Item(order, 1, 2, unset, 1);
  Item(order, 2, 1, "B", 2);
  // This session's plan table takes the rows and refuses them at the commit.
  Exec(*hq.get(), "CREATE TEMP TABLE plan_store (StoreID varchar(12) PRIMARY KEY)");
  Exec(*hq.get(),
       "CREATE TEMP TABLE prodplan (LIKE public.PRODPLAN INCLUDING DEFAULTS, FOREIGN KEY "
       "(StoreID) REFERENCES plan_store DEFERRABLE INITIALLY DEFERRED)");

  // The commit fails, so the call returns false and logs under its own name, yet the no-factory
  // report written before it remains.
  EXPECT_FALSE(AutoGenSendData(Ctx(), order, message));
  // Dropped at once so this session's later statements reach the public table again.
  Exec(*hq.get(), "DROP TABLE pg_temp.prodplan, pg_temp.plan_store");
  EXPECT_EQ(message, "unset");
  EXPECT_NE(ErrLog().find("fmTovrak_AutoGenSendData"), std::string::npos);
  EXPECT_EQ(APLog(unset), Logged(Rows{{"產生配送資料", "未設定工廠別:2-" + unset, "<none>"}}));
  EXPECT_NE(Trace().find("未設定工廠別:2-" + unset + "\r\n"), std::string::npos) << Trace();
  Exec(*hq.get(), "DELETE FROM xxAPLOG WHERE LogMsg = " + QuotStr("未設定工廠別:2-" + unset));
  Exec(*hq.get(), "DELETE FROM ProdFSet WHERE StoreID = " + QuotStr(store));
}

// Rows go to the server many at a time; a refused row still leaves the
// plan and the reports as item after item would have: a later line of the
// same name makes the row, and the reports keep the items' order.
TEST_F(DeliveryPlanTest, ARefusedRowInALongOrderLeavesItsNameForTheNextLineOfIt) {
  const std::string store = UniqueStoreID();
  const std::string unset = "B" + store;
  // 520 plain items with F1 make a long order; A has three type settings, of which type 1 goes
  // through F0 to the too-long code.
  std::string settings = "INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID) VALUES ";
  for (int k = 1; k <= 520; ++k)
    settings += "(" + QuotStr(store) + ", 'I" + std::to_string(k) + "', 1, 'F1'), ";
  settings += "(" + QuotStr(store) + ", 'A', 1, 'F0'), (" + QuotStr(store) + ", 'A', 2, 'F1'), (" +
              QuotStr(store) + ", 'A', 3, 'F1')";
  Exec(*hq.get(), settings);
  hq.factories.AddItem("F_CODE_TOO_LONG_FOR_PRODPLAN\t" + store);  // FactoryID holds 10
  const std::string order = "240131S" + store + "-5";
  Header(order, "1", "2024/02/02", store);
  for (int k = 1; k <= 520; ++k) Item(order, k, 1, "I" + std::to_string(k), 1);
  Item(order, 521, 1, "A", 4);    // refused
  Item(order, 522, 2, "A", 5);    // makes A's row
  Item(order, 523, 1, unset, 1);  // no factory
  Item(order, 524, 3, "A", 6);    // A has its row
  Item(order, 525, 1, "I3", 9);   // I3 has its row

  ASSERT_TRUE(AutoGenSendData(Ctx(), order, message));
  const Rows plan = Plan(store);
  // 520 I-items plus one A row: A's refused type-1 line made none, so the type-2 line made it with
  // quantity 5, and list numbers 524 and 525 were skipped as A and I3 already had rows.
  ASSERT_EQ(plan.size(), 521u);
  EXPECT_EQ(Query(*hq.get(),
                  "SELECT TypeNo, Qty FROM PRODPLAN WHERE ItemName IN ('A', 'I3') "
                  "AND StoreID = " +
                      QuotStr(store) + " ORDER BY ItemName"),
            (Rows{{"2", "5"}, {"1", "1"}}));
  ASSERT_EQ(ui.warnings.size(), 1u);
  const std::string refused = "新增配送資料錯誤:" + order + "-1-A";
  const std::string noFactory = "未設定工廠別:1-" + unset;
  EXPECT_EQ(APLog(store), Logged(Rows{{"產生配送資料", refused, "<none>"},
                                      {"產生配送資料", noFactory, "<none>"}}));
  const std::string trace = Trace();
  // The refused row's report precedes the no-factory one, following the items' order, and the
  // no-factory report is written once.
  EXPECT_LT(trace.find(refused), trace.find(noFactory)) << trace;
  EXPECT_EQ(trace.find(noFactory), trace.rfind(noFactory)) << trace;
  ForgetPlan(store);
  Exec(*hq.get(), "DELETE FROM ProdFSet WHERE StoreID = " + QuotStr(store));
}

// Names are written without their blanks at either end, so lines whose
// names differ only in them name one item: its first line makes the row.
TEST_F(DeliveryPlanTest, ItemNamesThatDifferOnlyInBlanksMakeOnePlanRow) {
  const std::string store = UniqueStoreID();
  Exec(*hq.get(), "INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID) VALUES (" +
                      QuotStr(store) + ", 'A1', 1, 'F1'), (" + QuotStr(store) + ", 'A1', 2, 'F2')");
  const std::string order = "240131S" + store + "-6";
  Header(order, "1", "2024/02/02", store);
  // As a file's line puts them in (the test's Item() would trim them).
  Exec(*hq.get(), "INSERT INTO PO_I (OrderNo, ListNo, TypeNo, ItemName, Qty) VALUES (" +
                      QuotStr(order) + ", 1, 1, 'A1', 2), (" + QuotStr(order) +
                      ", 2, 2, 'A1 ', 5), (" + QuotStr(order) + ", 3, 1, ' A1', 7)");

  ASSERT_TRUE(AutoGenSendData(Ctx(), order, message));
  EXPECT_EQ(
      Query(*hq.get(), "SELECT TypeNo, ItemName, FactoryID, Qty FROM PRODPLAN WHERE StoreID = " +
                           QuotStr(store)),
      (Rows{{"1", "A1", "F1", "2"}}));
  ForgetPlan(store);
  Exec(*hq.get(), "DELETE FROM ProdFSet WHERE StoreID = " + QuotStr(store));
}

TEST_F(DeliveryPlanTest, AddProdPlanReadsTheRowNumberBack) {
  const std::string store = UniqueStoreID();
  ProdPlanRow row;
  row.OrderNo = "P240202S1";
  row.BatchID = "1";
  row.OrderDate = "2024/02/02";
  row.TypeNo = 3;
  row.ItemName = "O'Neil";
  row.FactoryID = "F1";
  row.Qty = 7;
  row.StoreID = store;
  // The apostrophe must survive as written; FileDate is set though row leaves it unset, and the
  // new row's RNo is written back into row.
  ASSERT_TRUE(ADD_PRODPLAN(row, *hq.get()));
  EXPECT_EQ(
      Query(*hq.get(),
            "SELECT RNo, ItemName, (FileDate IS NOT NULL)::text FROM PRODPLAN WHERE StoreID = " +
                QuotStr(store)),
      (Rows{{std::to_string(row.RNo), "O'Neil", "true"}}));
  ForgetPlan(store);
}

}  // namespace
}  // namespace tovrak::test
