// The store board read from the application-log rows that real passes
// leave on the test server: stores of this test alone (a private Store
// table), store files written as the stores send them.
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/date_format.h"
#include "base/service_work.h"
#include "board/store_board.h"
#include "db/dialect.h"
#include "loaders/loader_test_env.h"
#include "service/receive_pass.h"
#include "shell/board_page.h"
#include "support/scripted_dialogs.h"
#include "support/store_files.h"

namespace tovrak {
namespace {

class StoreBoardTest : public test::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    for (const char* t : {"Store", "PRODPLAN", "ProdFSet"})
      Exec("CREATE TABLE " + schema + "." + t + " (LIKE public." + t + " INCLUDING ALL)");
    const std::string stem = "B" + std::to_string(::getpid() % 10000);
    for (const char* s : {"a", "b", "c", "d"}) {
      stores.push_back(stem + s);
      // No CompNo: the orders go to headquarters only.
      Exec("INSERT INTO Store (StoreID, StoreName, CompNo) VALUES (" + QuotStr(stores.back()) +
           ", '門市" + s + "', '')");
    }
    // The server's day: the log rows carry the server's time.
    day = *ParseDate(Rows("SELECT to_char(now(), 'YYYY/MM/DD')").at(0));
  }
  void TearDown() override {
    Exec("DELETE FROM PO_I WHERE StoreID LIKE '" + stores[0].substr(0, 5) + "_'");
    Exec("DELETE FROM PO_H WHERE StoreID LIKE '" + stores[0].substr(0, 5) + "_'");
    LoaderTest::TearDown();
  }
  std::string Order(const std::string& store, int n) {
    const std::string orderNo = "240131S" + store + "-" + std::to_string(n);
    PutFile("PO" + orderNo + ".txt",
            test::FillTemplate("store_order.txt",
                               {{"ORDERNO", orderNo}, {"STORE", store}, {"STATUS", "新訂單"}}));
    return "PO" + orderNo + ".txt";
  }
  // The daily data the board of `day` judges: of the business day before.
  std::string Daily(const std::string& store) {
    const DateTime business = day.AddDays(-1);
    const std::string name = "SE" + FormatDate(business, "YYYYMMDD") + "_" + store + ".txt";
    PutFile(name, {"TABLECSV_OCHECK", "storeid,opdate,CheckNo,Amt",
                   "'" + store + "',#" + FormatDate(business, "YYYY/MM/DD") + "#,'A1',100"});
    return name;
  }
  // An order file the import refuses: its section names no table.
  std::string BadOrder(const std::string& store, int n) {
    const std::string orderNo = "240131S" + store + "-" + std::to_string(n);
    PutFile("PO" + orderNo + ".txt", {"TABLECSV_NoSuchTable", "a,b", "1,2"});
    return "PO" + orderNo + ".txt";
  }
  // The board's own connection, seeing this test's tables as the service's does.
  BoardControl::Opener BoardOpener() {
    return [this](const Settings& settings) {
      auto conn = OpenBoardConnection(settings);
      conn->Execute("SET search_path = " + schema + ", public");
      return conn;
    };
  }
  const BoardStoreRow& Row(const StoreBoard& board, const std::string& store) {
    for (const BoardStoreRow& r : board.rows)
      if (r.storeID == store) return r;
    throw std::runtime_error("no row for " + store);
  }

  std::vector<std::string> stores;
  DateTime day;
};

// Orders only (amber), a failure after a success (red), nothing (grey),
// orders and the day's daily data (green); the board follows each pass.
TEST_F(StoreBoardTest, TheBoardIsBuiltFromTheRowsRealImportsWrite) {
  const std::string &ordersOnly = stores[0], &failing = stores[1], &silent = stores[2],
                    &complete = stores[3];
  BoardControl control(model, hq, BoardOpener());
  model.board.followsToday = false;
  model.board.day = day;

  Order(ordersOnly, 1);
  Order(failing, 1);
  const std::string bad = BadOrder(failing, 2);  // after its success: names sort in this order
  Order(complete, 1);
  const std::string se = Daily(complete);
  RunReceivePass(state, hq, activity);
  control.AfterTick();

  const StoreBoard& board = model.board.board;
  ASSERT_EQ(model.board.message, "");
  ASSERT_EQ(board.rows.size(), 4u);
  EXPECT_EQ(board.rows[0].storeID, failing);  // trouble first, then by store id
  EXPECT_EQ(board.rows[1].storeID, ordersOnly);
  EXPECT_EQ(board.rows[1].storeName, "門市a");

  const BoardStoreRow& a = Row(board, ordersOnly);
  EXPECT_EQ(StateOf(a), BoardState::Some);
  EXPECT_EQ(a.orders, 1);
  EXPECT_TRUE(a.lastOrder.starts_with(FormatDate(day, "YYYY/MM/DD"))) << a.lastOrder;
  EXPECT_EQ(a.pickups, 0);
  EXPECT_FALSE(a.dailyLoaded);
  EXPECT_EQ(a.lastFailure, "");

  const BoardStoreRow& b = Row(board, failing);
  EXPECT_EQ(StateOf(b), BoardState::Failed);
  EXPECT_EQ(b.orders, 1);
  EXPECT_EQ(b.failureMessage, "PO訂單轉入失敗 檔名:" + bad);
  EXPECT_FALSE(b.lastFailure.empty());

  const BoardStoreRow& c = Row(board, silent);
  EXPECT_EQ(StateOf(c), BoardState::Nothing);
  EXPECT_EQ(c.orders + c.pickups, 0);

  const BoardStoreRow& d = Row(board, complete);
  EXPECT_EQ(StateOf(d), BoardState::All);
  EXPECT_TRUE(d.dailyLoaded);
  EXPECT_EQ(d.dailyFile, se);
  EXPECT_FALSE(d.dailyTime.empty());

  int files = 0;
  for (const HourCount& h : board.hours) files += h.day;
  EXPECT_EQ(files, 4);  // three orders and the daily data; the refused file is no arrival

  // The refused file stays and fails again; a later good order of the same
  // store is a success after it: no longer red, the failure still shown.
  std::filesystem::remove(incoming + "/" + bad);
  Order(failing, 3);
  RunReceivePass(state, hq, activity);
  control.AfterTick();
  const BoardStoreRow& again = Row(model.board.board, failing);
  EXPECT_EQ(StateOf(again), BoardState::Some);
  EXPECT_EQ(again.orders, 2);
  EXPECT_EQ(again.failureMessage, "PO訂單轉入失敗 檔名:" + bad);
}

// The daily data of the business date counts whenever it is loaded, and a
// failed daily file is the store's last failure; a week later the same
// day's imports draw the line of the hourly chart.
TEST_F(StoreBoardTest, DailyDataAndTheWeekBefore) {
  const std::string& store = stores[0];
  const std::string business = FormatDate(day.AddDays(-1), "YYYYMMDD");
  PutFile("SE" + business + "_" + store + ".txt",
          {"TABLECSV_OCHECK", "storeid,opdate,CheckNo,Amt", "'" + store + "',#bad#,'A1',x"});
  RunReceivePass(state, hq, activity);

  StoreBoard board = LoadStoreBoard(*hq.get(), day);
  BoardStoreRow row = Row(board, store);
  EXPECT_EQ(StateOf(row), BoardState::Failed);
  EXPECT_FALSE(row.dailyLoaded);
  EXPECT_EQ(row.dailyFile, "SE" + business + "_" + store + ".txt");
  EXPECT_TRUE(row.failureMessage.starts_with("SE資料檔轉入失敗檔名:")) << row.failureMessage;

  const std::string se = Daily(store);  // the store sends it again, right this time
  RunReceivePass(state, hq, activity);
  board = LoadStoreBoard(*hq.get(), day);
  row = Row(board, store);
  EXPECT_EQ(StateOf(row), BoardState::Some);
  EXPECT_TRUE(row.dailyLoaded);
  EXPECT_EQ(row.dailyFile, se);

  // Seen from a week later, the same rows are the week-ago line; the day
  // itself has no rows then.
  board = LoadStoreBoard(*hq.get(), day.AddDays(7));
  int onDay = 0, weekAgo = 0;
  for (const HourCount& h : board.hours) onDay += h.day, weekAgo += h.weekAgo;
  EXPECT_EQ(onDay, 0);
  EXPECT_EQ(weekAgo, 1);  // the daily file that was loaded; the failed attempt is no arrival
  EXPECT_EQ(StateOf(Row(board, store)), BoardState::Nothing);
}

// A due time (the setting, or a store's own): past it without an order a
// store is late, before it one with yesterday's daily data is complete.
// The daily data counts on the board of the day after its business date,
// and a file refused on every pass counts once.
TEST_F(StoreBoardTest, DueTimesThePreviousDaysDailyDataAndRetriedFiles) {
  const std::string &late = stores[0], &waiting = stores[1], &failing = stores[2],
                    &complete = stores[3];
  Exec("CREATE TABLE " + schema + ".StoreDueTime (LIKE public.StoreDueTime INCLUDING ALL)");
  for (const std::string& s : {waiting, complete})
    Exec("INSERT INTO StoreDueTime (StoreID, OrderDueTime) VALUES (" + QuotStr(s) + ", '1100')");
  const std::string today = "SE" + FormatDate(day, "YYYYMMDD") + "_" + late + ".txt";
  PutFile(today, {"TABLECSV_OCHECK", "storeid,opdate,CheckNo,Amt",
                  "'" + late + "',#" + FormatDate(day, "YYYY/MM/DD") + "#,'A1',100"});
  Daily(complete);
  Order(failing, 1);
  BadOrder(failing, 2);
  RunReceivePass(state, hq, activity);
  RunReceivePass(state, hq, activity);  // the refused file is tried again

  DateTime ten = day;
  ten.hour = 10;
  const StoreBoard board = LoadStoreBoard(*hq.get(), day, {"09:00", ten});
  EXPECT_EQ(StateOf(Row(board, late)), BoardState::Late);
  EXPECT_FALSE(Row(board, late).dailyLoaded);  // today's business date: tomorrow's board
  EXPECT_EQ(Row(board, late).orderDue, FormatDate(day, "YYYY/MM/DD") + " 09:00:00");
  EXPECT_EQ(StateOf(Row(board, waiting)), BoardState::Nothing);  // its own 11:00 is to come
  EXPECT_EQ(StateOf(Row(board, complete)), BoardState::All);
  const BoardStoreRow& f = Row(board, failing);
  EXPECT_EQ(StateOf(f), BoardState::Failed);
  EXPECT_EQ(f.failedFiles, 1);
  EXPECT_EQ(f.orders, 1);
  EXPECT_EQ(f.failureCause, "Table不存在TableName = NoSuchTable");  // the import's own row

  const BoardSummary summary = Summarize(board);
  EXPECT_EQ(summary.Of(BoardState::All), 1);
  EXPECT_EQ(summary.Of(BoardState::Failed), 1);
  EXPECT_EQ(summary.Of(BoardState::Late), 1);
  EXPECT_EQ(summary.Of(BoardState::Nothing), 1);
  EXPECT_EQ(summary.Of(BoardState::Some), 0);
  std::vector<BoardStoreRow> rows = board.rows;
  SortByTrouble(rows);
  std::vector<std::string> order;
  for (const BoardStoreRow& r : rows) order.push_back(r.storeID);
  EXPECT_EQ(order, (std::vector<std::string>{failing, late, waiting, complete}));

  // A database without the table: the setting alone counts.
  Exec("BEGIN");
  Exec("DROP TABLE " + schema + ".StoreDueTime");
  Exec("DROP TABLE public.StoreDueTime");
  const StoreBoard older = LoadStoreBoard(*hq.get(), day, {"09:00", ten});
  Exec("ROLLBACK");
  EXPECT_EQ(StateOf(Row(older, waiting)), BoardState::Late);

  // Past 11:00 the store's own due time has passed too; without any due
  // time nobody is late, and the complete store needs an order again.
  ten.hour = 11;
  EXPECT_EQ(StateOf(Row(LoadStoreBoard(*hq.get(), day, {"09:00", ten}), waiting)),
            BoardState::Late);
  Exec("DELETE FROM StoreDueTime");
  const StoreBoard plain = LoadStoreBoard(*hq.get(), day, {"", ten});
  EXPECT_EQ(StateOf(Row(plain, late)), BoardState::Nothing);
  EXPECT_EQ(StateOf(Row(plain, complete)), BoardState::Some);
  // Tomorrow's board judges today's daily data.
  const BoardStoreRow next = Row(LoadStoreBoard(*hq.get(), day.AddDays(1)), late);
  EXPECT_TRUE(next.dailyLoaded);
  EXPECT_EQ(next.dailyFile, today);
}

// The picked day is read at once; without a connection, or during a pass
// or a transfer, the board is not read and says why.
TEST_F(StoreBoardTest, RefreshOnDemandAndWhenItMustWait) {
  test::ScriptedDialogs dialogs;
  SetDialogs(&dialogs);
  BoardControl control(model, hq, BoardOpener());
  dialogs.setNextDate(day.AddDays(-1));
  control.cmdBoardDate_Click();
  EXPECT_EQ(model.board.day, day.AddDays(-1));
  EXPECT_FALSE(model.board.followsToday);
  EXPECT_TRUE(model.board.loaded);
  EXPECT_EQ(model.board.board.rows.size(), 4u);

  state.busy = true;
  model.board.loaded = false;
  control.cmdBoardRefresh_Click();
  EXPECT_EQ(model.board.message, "資料轉入中,轉入後更新");
  EXPECT_FALSE(model.board.loaded);
  state.busy = false;
  {
    const ServiceWork transfer;  // a transfer lets events run: a click is answered later
    control.cmdBoardRefresh_Click();
  }
  EXPECT_EQ(model.board.message, "服務作業中,完成後更新");
  EXPECT_FALSE(model.board.loaded);
  control.AfterTick();  // no pass since: the refused read is made up all the same
  EXPECT_TRUE(model.board.loaded);
  EXPECT_EQ(model.board.message, "");

  Headquarters none;
  model.board.message.clear();
  BoardControl offline(model, none);
  EXPECT_EQ(model.board.message, "請先啟動服務");  // the tab says so before any click
  model.board.message.clear();
  offline.cmdBoardRefresh_Click();
  EXPECT_EQ(model.board.message, "請先啟動服務");
  SetDialogs(nullptr);
}

}  // namespace
}  // namespace tovrak
