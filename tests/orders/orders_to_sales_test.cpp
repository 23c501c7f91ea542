// The transfer of a day's delivered orders into ORDERSUM. Every test uses a
// ship date of its own, so that transfers of other tests never meet it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "base/date_format.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "orders/orders_to_sales.h"
#include "orders/transfer_book.h"
#include "orders_test_env.h"

namespace tovrak::test {
namespace {

class OrdersToSalesTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    static int counter = 0;
    const DateTime d =
        DateTime{2031, 1, 1}.AddDays(static_cast<int>((::getpid() * 7 + ++counter) % 20000));
    day = FormatDate(d, "YYYY/MM/DD");
    nextDay = FormatDate(d.AddDays(1), "YYYY/MM/DD");
  }
  void TearDown() override {
    if (hq.get() && hq.get()->State() == adStateOpen) {
      for (const std::string& d : {day, nextDay}) {
        Exec(*hq.get(), "DELETE FROM ORDERSUM WHERE OPDate = " + QuotStr(d));
        Exec(*hq.get(), "DELETE FROM TovrakTransfer WHERE OPDate = " + QuotStr(d));
        Exec(*hq.get(), "DELETE FROM PO_I WHERE ShipDate = " + QuotStr(d));
        Exec(*hq.get(), "DELETE FROM PO_H WHERE ShipDate = " + QuotStr(d));
      }
    }
    OrdersTest::TearDown();
  }
  int orderCount = 0;
  // One order of `store` with ship term `term`; items: name, price, qty, amount.
  struct Line {
    std::string item;
    std::string price;
    int qty;
    std::string amt;
    std::string shipDate = "";
  };
  void Order(const std::string& store, const std::string& term, const std::string& status,
             const std::vector<Line>& lines) {
    const std::string order = "D" + std::to_string(::getpid()) + "x" + std::to_string(++orderCount);
    Exec(*hq.get(), "INSERT INTO PO_H (OrderNo, ShipDate, ShipTerm, Status, StoreID) VALUES (" +
                        QuotStr(order) + ", " + QuotStr(day) + ", " + QuotStr(term) + ", " +
                        QuotStr(status) + ", " + QuotStr(store) + ")");
    for (const Line& l : lines)
      Exec(*hq.get(),
           "INSERT INTO PO_I (OrderNo, ShipDate, StoreID, ItemName, ItemCode, KPType, ItemType, "
           "Price, "
           "PriceType, PriceCap, Qty, Amt) VALUES (" +
               QuotStr(order) + ", " + QuotStr(l.shipDate.empty() ? day : l.shipDate) + ", " +
               QuotStr(store) + ", " + QuotStr(l.item) + ", 'C1', 'K1', '1', " + l.price +
               ", '1', '大', " + std::to_string(l.qty) + ", " + l.amt + ")");
  }
  Rows Sales(const std::string& date) {
    return Query(*hq.get(),
                 "SELECT StoreID, Remark, ItemName, ItemCode, KPType, KPTypeDscp, ItemType, "
                 "PriceType, PriceCap, "
                 "Price, Qty, Amt, (FileDate IS NOT NULL)::text FROM ORDERSUM WHERE OPDate = " +
                     QuotStr(date) + " ORDER BY StoreID, Remark, ItemName");
  }
  std::string day, nextDay;
};

TEST_F(OrdersToSalesTest, SumsDeliveredOrdersPerStoreAndItemAndReplacesOnlyItsOwnRows) {
  // Demo ship terms: 1 自取, 2 外送, 3 宅配.
  Order("A1", "2", "", {{"蛋糕", "100", 2, "200"}, {"餅", "50", 3, "150"}});
  Order("A1", "3", "已出貨",
        {{"蛋糕", "100", 1, "100"}, {"餅", "50", -3, "-150"}});  // 餅 sums to 0
  Order("B2", "2", "", {{"蛋糕", "100", 5, "500"}});
  Order("B2", "2", "已取消", {{"蛋糕", "100", 7, "700"}});
  Order("B2", "1", "", {{"蛋糕", "100", 9, "900"}});
  Order("B2", "3", "", {{"蛋糕", "100", 11, "1100", nextDay}});  // the item ships another day
  Exec(*hq.get(),
       "INSERT INTO ORDERSUM (StoreID, OPDate, ItemName, Remark, Qty) VALUES "
       "('ZHQ', " +
           QuotStr(day) +
           ", '舊', 'PO:A1', 99), "
           "('ZHQ', " +
           QuotStr(day) +
           ", '手工', 'manual', 1), "
           "('S01', " +
           QuotStr(day) +
           ", '店', 'PO:S01', 1), "
           "('ZHQ', " +
           QuotStr(nextDay) + ", '明日', 'PO:A1', 1)");

  const Rows expected = {
      {"S01", "PO:S01", "店", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
       "1", "<null>", "false"},
      {"ZHQ", "PO:A1", "蛋糕", "C1", "K1", "", "1", "1", "大", "100", "3", "300", "true"},
      {"ZHQ", "PO:B2", "蛋糕", "C1", "K1", "", "1", "1", "大", "100", "5", "500", "true"},
      {"ZHQ", "manual", "手工", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
       "<null>", "1", "<null>", "false"},
  };
  const std::string done = "已將" + day + "的訂貨資料轉入銷售檔,總件數為:8,筆數為:2";
  for (int run = 0; run < 2; ++run) {  // twice is the same as once
    WritePO_Order(Ctx(), day);
    EXPECT_EQ(Sales(day), expected) << run;
    EXPECT_EQ(ActivityLog()[0], (std::vector<std::string>{"訂單轉銷售", done}));
    EXPECT_EQ(ActivityLog()[1],
              (std::vector<std::string>{"訂單轉銷售", "將" + day + "的訂單轉入銷售檔"}));
  }
  EXPECT_EQ(Sales(nextDay).size(), 1u);
  EXPECT_NE(Trace().find(done + "\r\n"), std::string::npos);
  EXPECT_TRUE(ui.warnings.empty());
}

TEST_F(OrdersToSalesTest, WithoutAShipTermThatCountsNothingChanges) {
  Order("A1", "2", "", {{"蛋糕", "100", 2, "200"}});
  Exec(*hq.get(), "INSERT INTO ORDERSUM (StoreID, OPDate, ItemName, Remark) VALUES ('ZHQ', " +
                      QuotStr(day) + ", '舊', 'PO:A1')");
  struct Case {
    const char* change;  // made inside a transaction that no other test sees, then undone
    const char* message;
  };
  const Case cases[] = {
      {"DELETE FROM xxCode WHERE upper(CodeType) = 'SHIPTERM'", "未設定任何送貨方式"},
      {"UPDATE xxCode SET Dscp = '自取' WHERE upper(CodeType) = 'SHIPTERM'",
       "只處理送貨方式為宅配及外送的訂單(無指定的方式)"},
  };
  for (const Case& c : cases) {
    hq.get()->BeginTrans();
    Exec(*hq.get(), c.change);
    WritePO_Order(Ctx(), day);
    hq.get()->RollbackTrans();
    EXPECT_EQ(ActivityLog()[0], (std::vector<std::string>{"訂單轉銷售", c.message}));
    EXPECT_NE(Trace().find(std::string(c.message) + "\r\n"), std::string::npos);
    EXPECT_EQ(Query(*hq.get(), "SELECT ItemName FROM ORDERSUM WHERE OPDate = " + QuotStr(day)),
              (Rows{{"舊"}}));
  }
}

// Lets a statement fail on the headquarters connection once the earlier
// transfer has been deleted: the transfer must end with everything as before.
class FailAfterDelete : public RecordingUi {
 public:
  void ProcessEvents() override {
    RecordingUi::ProcessEvents();
    if (!armed || !hq->LastStatement().starts_with("delete from ordersum")) return;
    armed = false;
    try {
      hq->Execute("select * from no_such_table_at_all");
    } catch (const Error& e) {
      // Events let run while the delete itself still waits: the connection
      // is busy, so the failure comes at the next events instead.
      if (e.number() == 3711) armed = true;
    } catch (...) {
    }
  }
  bool armed = true;
  Connection* hq = nullptr;
};

TEST_F(OrdersToSalesTest, UnexpectedErrorLeavesTheEarlierTransferInPlace) {
  Order("A1", "2", "", {{"蛋糕", "100", 2, "200"}});
  Exec(*hq.get(), "INSERT INTO ORDERSUM (StoreID, OPDate, ItemName, Remark) VALUES ('ZHQ', " +
                      QuotStr(day) + ", '舊', 'PO:A1')");
  FailAfterDelete failing;
  failing.hq = hq.get();
  SetUi(&failing);
  WritePO_Order(Ctx(), day);
  SetUi(&ui);
  EXPECT_EQ(Query(*hq.get(), "SELECT ItemName FROM ORDERSUM WHERE OPDate = " + QuotStr(day)),
            (Rows{{"舊"}}));
  ASSERT_EQ(failing.warnings.size(), 1u);
  EXPECT_NE(failing.warnings[0].text.find("fmTovrak_WritePO_Order"), std::string::npos);
}

// Two services transfer the same day at the same moment, each on its own
// connection: the second waits for the first and then replaces its rows.
// Service A stops right after its delete (its events) and lets B start on a
// thread; A goes on once B waits on a lock (or, without one, is done).
class SecondTransferMidway : public RecordingUi {
 public:
  void ProcessEvents() override {
    RecordingUi::ProcessEvents();
    if (started || !hq->LastStatement().starts_with("delete from ordersum")) return;
    started = true;
    second = std::thread(startSecond);
    const std::string waiting =
        "select count(*) from pg_locks where not granted and pid = " + secondPid;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!secondDone && Query(*monitor, waiting)[0][0] == "0") {
      ASSERT_LT(std::chrono::steady_clock::now(), limit)
          << "the second transfer neither waited on a lock nor ended";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  Connection* hq = nullptr;
  Connection* monitor = nullptr;
  std::string secondPid;
  std::function<void()> startSecond;
  std::atomic<bool> secondDone{false};
  bool started = false;
  std::thread second;
};

TEST_F(OrdersToSalesTest, TwoTransfersOfOneDayNeverOverlap) {
  Order("A1", "2", "", {{"蛋糕", "100", 2, "200"}});
  Order("B2", "3", "", {{"餅", "50", 3, "150"}});
  Exec(*hq.get(), "INSERT INTO ORDERSUM (StoreID, OPDate, ItemName, Remark) VALUES ('ZHQ', " +
                      QuotStr(day) + ", '舊', 'PO:A1')");
  // Service B: a connection, log and window of its own; it lets no events run.
  Headquarters hqB;
  hqB.slot() = std::make_unique<Connection>();
  hqB.get()->LetsEventsRun = false;
  hqB.get()->SetConnectionString(TestConnString(Backend::Libpq));
  hqB.get()->Open();
  SetDBType(hqB.get());
  tovrak::ActivityLog activityB;
  RecordingUi uiB;
  const Settings settings = state.settings;
  PassContext ctxB(settings, hqB, activityB, clock, uiB);
  std::unique_ptr<Connection> monitor = Open(Backend::Libpq);

  SecondTransferMidway midway;
  midway.hq = hq.get();
  midway.monitor = monitor.get();
  midway.secondPid = Query(*hqB.get(), "select pg_backend_pid()")[0][0];
  bool secondOk = false;
  midway.startSecond = [&] {
    secondOk = WritePO_Order(ctxB, day);
    midway.secondDone = true;
  };
  SetUi(&midway);
  const bool firstOk = WritePO_Order(Ctx(), day);
  SetUi(&ui);
  ASSERT_TRUE(midway.started);
  midway.second.join();
  EXPECT_TRUE(firstOk);
  EXPECT_TRUE(secondOk);
  EXPECT_EQ(Query(*hq.get(), "SELECT Remark, ItemName, Qty FROM ORDERSUM WHERE OPDate = " +
                                 QuotStr(day) + " ORDER BY Remark"),
            (Rows{{"PO:A1", "蛋糕", "2"}, {"PO:B2", "餅", "3"}}));
}

// The transfer of an owed day: a failure is handed back untold and leaves
// the day owed; the transfer that works marks it done with its figures; a
// day found done after the lock (another service did it) is left alone.
TEST_F(OrdersToSalesTest, AnOwedDayIsMarkedDoneWithItsRowsOrLeftAloneWhenDoneElsewhere) {
  Order("A1", "2", "", {{"蛋糕", "100", 2, "200"}, {"餅", "50", 3, "150"}});
  Exec(*hq.get(), "INSERT INTO ORDERSUM (StoreID, OPDate, ItemName, Remark) VALUES ('ZHQ', " +
                      QuotStr(day) + ", '舊', 'PO:A1')");
  ASSERT_EQ(OweTransfer(hq, day), BookAnswer::Recorded);
  const std::string row =
      "SELECT Status, SumRows, SumPieces::int::text, (LastError IS NULL)::text "
      "FROM TovrakTransfer WHERE OPDate = " +
      QuotStr(day);

  FailAfterDelete failing;
  failing.hq = hq.get();
  SetUi(&failing);
  ErrorInfo error;
  EXPECT_EQ(TransferOwedDay(Ctx(), day, error), TransferOutcome::Failed);
  SetUi(&ui);
  EXPECT_FALSE(error.description.empty());
  EXPECT_TRUE(failing.warnings.empty());  // the caller tells, when it is news
  EXPECT_EQ(Query(*hq.get(), "SELECT ItemName FROM ORDERSUM WHERE OPDate = " + QuotStr(day)),
            (Rows{{"舊"}}));
  EXPECT_EQ(Query(*hq.get(), row)[0][0], "owed");
  ReportFailedTransfer(Ctx(), day, error);
  EXPECT_EQ(ActivityLog()[0][1], "無法將" + day + "的訂單轉入銷售檔,稍後重試:" + error.description);
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_NE(ui.warnings[0].text.find("fmTovrak_WritePO_Order"), std::string::npos);

  EXPECT_EQ(TransferOwedDay(Ctx(), day, error), TransferOutcome::Done);
  EXPECT_EQ(Query(*hq.get(), row), (Rows{{"done", "2", "5", "true"}}));

  // Done meanwhile by another service: nothing written, and it says who.
  Exec(*hq.get(), "UPDATE TovrakTransfer SET Holder = 'north:1:x' WHERE OPDate = " + QuotStr(day));
  Exec(*hq.get(), "DELETE FROM ORDERSUM WHERE OPDate = " + QuotStr(day));
  EXPECT_EQ(TransferOwedDay(Ctx(), day, error), TransferOutcome::DoneElsewhere);
  EXPECT_EQ(ActivityLog()[0][1], day + "的訂單已由north:1:x轉入銷售檔");
  EXPECT_TRUE(Query(*hq.get(), "SELECT 1 FROM ORDERSUM WHERE OPDate = " + QuotStr(day)).empty());
}

TEST_F(OrdersToSalesTest, RefusedRowIsNotCounted) {
  // Each amount fits PO_I, their sum does not fit ORDERSUM.Amt.
  Order("A1", "2", "", {{"大單", "1", 1, "99999999999"}, {"大單", "1", 1, "99999999999"}});
  Order("A1", "2", "", {{"小單", "10", 4, "40"}});
  WritePO_Order(Ctx(), day);
  EXPECT_EQ(Query(*hq.get(), "SELECT ItemName, Qty FROM ORDERSUM WHERE OPDate = " + QuotStr(day)),
            (Rows{{"小單", "4"}}));
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_NE(ui.warnings[0].text.find("ADD_ORDERSUM"), std::string::npos);
  EXPECT_EQ(ActivityLog()[0][1], "已將" + day + "的訂貨資料轉入銷售檔,總件數為:4,筆數為:1");
}

TEST_F(OrdersToSalesTest, WithoutADateTheTransferIsYesterdays) {
  clock.Set({2024, 3, 1, 8, 0, 0});
  WritePO_Order(Ctx());
  EXPECT_EQ(ActivityLog()[1][1], "將2024/02/29的訂單轉入銷售檔");
  EXPECT_EQ(ActivityLog()[0][1].substr(0, std::string("已將2024/02/29的").size()),
            "已將2024/02/29的");
}

TEST_F(OrdersToSalesTest, AddOrderSumWritesNumbersPlainAndReadsTheRowNumberBack) {
  OrderSumRow row;
  row.StoreID = "ZHQ";
  row.OPDate = day;
  row.ItemName = "O'Neil";
  row.Price = "12.5";
  row.Qty = "";
  row.Amt = "-3";
  row.Remark = "PO:X";
  ASSERT_TRUE(ADD_ORDERSUM(row, *hq.get()));
  EXPECT_EQ(Query(*hq.get(), "SELECT RNo, ItemName, Price, Qty, Amt FROM ORDERSUM WHERE OPDate = " +
                                 QuotStr(day)),
            (Rows{{std::to_string(row.RNo), "O'Neil", "12.5", "0", "-3"}}));
}

}  // namespace
}  // namespace tovrak::test
