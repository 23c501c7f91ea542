// The board's rules without a server: the state of a store, which store an
// activity entry belongs to, and the SQL Server form of the statement
// (no SQL Server runs here: its text is all that can be checked).
#include <gtest/gtest.h>

#include "board/store_board.h"
#include "db/dialect.h"
#include "shell/board_page.h"

namespace tovrak {
namespace {

// The cases fix the rules of StateOf. With no orders, pick-ups, daily data or failure the state is
// Nothing. Any one of orders, pick-ups or daily data gives Some, and orders with daily data give
// All. A failure row later than the last success gives Failed, even over All.
TEST(StoreBoardRules, StateOfAStore) {
  struct Case {
    const char* what;
    int orders, pickups;
    bool daily;
    // Activity row numbers: whichever of the two is larger happened last, so okRow 12 against
    // failRow 9 gives Some, and 9 against 12 gives Failed.
    long okRow, failRow;
    BoardState state;
  } cases[] = {
      {"nothing", 0, 0, false, 0, 0, BoardState::Nothing},
      {"orders only", 2, 0, false, 5, 0, BoardState::Some},
      {"pick-ups only", 0, 1, false, 5, 0, BoardState::Some},
      {"daily data only", 0, 0, true, 5, 0, BoardState::Some},
      {"orders and daily data", 1, 0, true, 9, 0, BoardState::All},
      {"a failure and nothing else", 0, 0, false, 0, 3, BoardState::Failed},
      {"a failure after everything", 1, 0, true, 9, 12, BoardState::Failed},
      {"a success after the failure", 1, 0, false, 12, 9, BoardState::Some},
  };
  // Each case fills only these five fields of a fresh row, so every other field keeps its default.
  for (const Case& c : cases) {
    BoardStoreRow row;
    row.orders = c.orders;
    row.pickups = c.pickups;
    row.dailyLoaded = c.daily;
    row.lastOkRow = c.okRow;
    row.lastFailRow = c.failRow;
    EXPECT_EQ(StateOf(row), c.state) << c.what;
  }
}

// ActivityStoreID reads the store from the file name in the message. For PO and PT files it takes
// the digits after the S and before the dash, or the digits after the underscore. For SE files it
// takes everything after the underscore, so S01 stays whole. Entries with no store file name give
// an empty ID.
TEST(StoreBoardRules, TheStoreOfAnActivityEntry) {
  const std::pair<const char*, const char*> cases[] = {
      {"成功轉入PO訂單,檔名:PO240131S012-2.txt", "012"},
      {"PO訂單轉入失敗, 檔名:PO240131S012-3.txt", "012"},
      {"成功轉入PO訂單,檔名:PO0001234_020.txt", "020"},
      {"成功轉入PT訂單取貨檔,檔名:PT240130S001-1.txt", "001"},
      {"成功轉入SE資料檔,檔名:/srv/FTPDir/StoreDD/SE20240131_S01.txt", "S01"},
      {"SE資料檔轉入失敗,檔名:/srv/FTPDir/StoreDD/SE20240131_012.txt", "012"},
      {"將變價檔移至FTP下載目錄中,檔名/srv/FTPDir/Update/PC20240131.txt", ""},
      {"客戶檔轉入成功", ""},
      {"服務已啟動...(2024/01/31 08:00:00)", ""},
  };
  BoardPage page;
  for (const auto& [message, store] : cases) EXPECT_EQ(ActivityStoreID(message), store) << message;

  // While store 012 is chosen, only its own entries show. Another store's entry (001) and an entry
  // with no store are both hidden.
  page.ToggleActivityStore("012");
  EXPECT_TRUE(page.ShowsActivity(cases[0].first));
  EXPECT_FALSE(page.ShowsActivity(cases[3].first));
  EXPECT_FALSE(page.ShowsActivity(cases[7].first));
  page.ToggleActivityStore("012");  // the second click shows everything again
  EXPECT_TRUE(page.ShowsActivity(cases[7].first));
}

TEST(StoreBoardRules, TheSqlServerStatementUsesItsOwnSyntax) {
  // The SQLOLEDB provider selects the MS_SQL dialect.
  const SqlDialect ms = DialectFor("SQLOLEDB", "Provider=SQLOLEDB;data source=HQ;");
  ASSERT_EQ(ms.type, "MS_SQL");
  // For 2024/01/31 15:00 the statement bounds today's FileDate from 01/31 to 02/01, and the same
  // weekday a week back from 01/24 to 01/25.
  const std::string sql = StoreBoardSql(ms, {2024, 1, 31, 15, 0, 0});
  // None of the PostgreSQL-only syntax may survive into the SQL Server text.
  for (const char* pgOnly : {"LIMIT", "EXTRACT", "::", "interval"})
    EXPECT_EQ(sql.find(pgOnly), std::string::npos) << pgOnly;
  for (const char* wanted :
       {"DATEPART(hour, FileDate)", "x.FileDate < DATEADD(minute, 10, s.DDLastTime)",
        "(SELECT DATEADD(minute, 10, MAX(DDLastTime)) FROM s)",
        "FileDate >= '2024/01/31 00:00:00' AND FileDate < '2024/02/01 00:00:00'",
        "FileDate >= '2024/01/24 00:00:00' AND FileDate < '2024/01/25 00:00:00'",
        "ProgID = '2024/01/30'",  // the daily data of the business day before
        "LogMsg LIKE '成功轉入PO訂單檔名:%'", "LogMsg LIKE 'PO訂單轉入失敗 檔名:%'"})
    EXPECT_NE(sql.find(wanted), std::string::npos) << wanted;
  EXPECT_EQ(sql.find('{'), std::string::npos) << sql;  // every part filled in
}

TEST(StoreBoardRules, TheTerminalBoard) {
  StoreBoard board;
  board.day = {2024, 1, 31, 0, 0, 0};
  BoardStoreRow red;
  red.storeID = "012";
  red.storeName = "新竹門市";
  red.orders = 2;
  red.lastOrder = "2024/01/31 09:05:00";
  red.dailyLoaded = true;
  red.dailyTime = "2024/02/01 07:30:12";
  red.dailyFile = "SE20240131_012.txt";
  red.lastFailure = "2024/02/01 08:00:00";
  red.failureMessage = "PO訂單轉入失敗 檔名:PO240131S012-3.txt";
  red.lastOkRow = 4;
  // The failure row 7 comes after the success row 4, so the state column shows 失敗.
  red.lastFailRow = 7;
  board.rows.push_back(red);
  // The hour 9 slot holds two files today and one on the same weekday last week, printed as "09時
  // 2(1)".
  board.hours[9] = {2, 1};
  const std::vector<std::string> lines = BoardLines(board);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "分店狀態 2024/01/31");
  // Times are cut to MM/DD HH:MM, so 07:30:12 prints as 02/01 07:30. The last order time shows in
  // brackets after the order count, and the pick-up column shows 0.
  EXPECT_EQ(lines[2],
            "012 新竹門市          失敗      2 (09:05)   0           已轉入 02/01 07:30 "
            "SE20240131_012.txt   02/01 08:00 PO訂單轉入失敗 檔名:PO240131S012-3.txt");
  EXPECT_EQ(lines[3], "每小時轉入檔案數(上週同日): 09時 2(1)");
}

}  // namespace
}  // namespace tovrak
