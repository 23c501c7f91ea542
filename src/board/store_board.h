// The store board: for one day, what each store of table Store has sent
// (orders, pick-up notices, the daily data of that business date), its
// last failure and a state, plus the store files imported per hour. It is
// read from the application log xxAPLOG of the headquarters database, so
// it is the same after a restart and on every machine.
//
// What ties a log row to a store and a kind, as the imports write them:
// - every handled file leaves one row with ActionID "資料轉入", its outcome
//   message as LogMsg and the pass's store id as Remark; the kind and the
//   outcome are told by the message's start (stored without commas):
//   "成功轉入PO訂單檔名:", "成功轉入PT訂單取貨檔檔名:", "成功轉入SE資料檔檔名:"
//   and "PO訂單轉入失敗 檔名:", "PT訂單取貨檔轉入失敗 檔名:",
//   "SE資料檔轉入失敗檔名:". Other files (customer, menu, price change)
//   carry the previous file's store id as Remark and are left out by their
//   message; so are the importers' own detail rows (their Remark is the
//   file name).
// - the daily data of business date D leaves a status row UserID = store,
//   ProgID = "D" (YYYY/MM/DD), ActionID "DD檔轉入", Remark "OK" or
//   "ERROR", whenever it is loaded; the "資料轉入" row right after it names
//   the file.
// An order file that stops before its name was read (file gone, directory
// missing) keeps the previous file's store id as Remark, as it always has:
// such a rare failure may show at the wrong store.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "db/sql_dialect.h"

namespace tovrak {

class Connection;

// One store's day. Times are "YYYY/MM/DD HH:MM:SS", empty when none; the
// row numbers (RNo of xxAPLOG, 0 when none) order successes and failures
// exactly, where times of the same second would not.
struct BoardStoreRow {
  std::string storeID;
  std::string storeName;
  int orders = 0;  // order files imported that day
  std::string lastOrder;
  int pickups = 0;  // pick-up notices imported that day
  std::string lastPickup;
  bool dailyLoaded = false;  // the daily data of the day was loaded (at least once)
  std::string dailyTime;     // when it was last loaded
  std::string dailyFile;     // the file of the latest daily-data attempt, no directory
  std::string lastFailure;   // time of the last failure (that day, or of the day's daily data)
  std::string failureMessage;
  long lastOkRow = 0;    // the latest success of the store's rows
  long lastFailRow = 0;  // the latest failure
};

enum class BoardState {
  Nothing,  // nothing yet (grey)
  Some,     // some arrived (amber)
  All,      // orders and the daily data arrived (green)
  Failed,   // a failure since the last success (red)
};

// Red when the latest failure comes after the latest success; green with
// at least one order and the day's daily data loaded; amber with anything
// arrived (an order, a pick-up notice or the daily data); grey otherwise.
BoardState StateOf(const BoardStoreRow& row);
// "全部到齊", "部分到達", "失敗", "尚未收到".
const char* StateText(BoardState state);

// Store files (orders, pick-ups, daily data) imported per hour.
struct HourCount {
  int day = 0;      // on the board's day
  int weekAgo = 0;  // on the same weekday a week earlier
  friend bool operator==(const HourCount&, const HourCount&) = default;
};

struct StoreBoard {
  DateTime day;                     // the day shown (time 00:00:00)
  std::vector<BoardStoreRow> rows;  // every store of Store, by store id (byte order)
  std::array<HourCount, 24> hours{};
};

// The one statement that reads the board of `day` (its date only) in the
// dialect: rows of kind 'S' (a store) and 'H' (an hour). PostgreSQL for
// "PG_SQL", SQL Server for every other dialect.
std::string StoreBoardSql(const SqlDialect& dialect, const DateTime& day);

// Runs StoreBoardSql on `hq`. Throws Error when the query fails.
StoreBoard LoadStoreBoard(Connection& hq, const DateTime& day);

// The store an activity-log message is about: the store id that the file
// named after its last "檔名:" (or "檔名") carries, by the order and pick-up
// rules or the daily-data rule; empty for any other message.
std::string ActivityStoreID(const std::string& message);

// The column titles of the board, and the texts of a store's row as the
// tab and the terminal show them: store, state, orders (count and the time
// of the last), pick-ups, daily data (loaded or not, when, which file),
// last failure (time and message). A time of the board's day shows as
// HH:MM, of another day as MM/DD HH:MM.
inline constexpr std::array<const char*, 6> kBoardTitles = {"分店", "狀態",     "訂單",
                                                            "取貨", "日結資料", "最後失敗"};
std::array<std::string, 6> BoardCells(const BoardStoreRow& row, const DateTime& day);

// The board as text lines for a terminal: a title, a header, one line per
// store, then the hours with files.
std::vector<std::string> BoardLines(const StoreBoard& board);

}  // namespace tovrak
