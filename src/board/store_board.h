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
//   the file. It arrives the morning after: the board of day D judges the
//   daily data of business date D-1.
// An order file that stops before its name was read (file gone, directory
// missing) keeps the previous file's store id as Remark, as it always has:
// such a rare failure may show at the wrong store.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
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
  int orders = 0;  // distinct order files imported that day
  std::string lastOrder;
  int pickups = 0;  // distinct pick-up notices imported that day
  std::string lastPickup;
  bool dailyLoaded = false;  // the daily data of the day before was loaded (at least once)
  std::string dailyTime;     // when it was last loaded
  std::string dailyFile;     // the file of the latest daily-data attempt, no directory
  std::string lastFailure;   // time of the last failure (that day, or of the day's daily data)
  std::string failureMessage;
  // Why an order or pick-up file failed: the import's own row about that
  // file written just before the failure (e.g. "Table不存在TableName = X");
  // empty when there is none (a daily file's cause is in the error log).
  std::string failureCause;
  int failedFiles = 0;   // distinct files that failed that day (a retried file counts once)
  std::string orderDue;  // when the store's order is expected on the day; empty: no due time
  bool late = false;     // no order yet and the due time had passed when the board was read
  long lastOkRow = 0;    // the latest success of the store's rows
  long lastFailRow = 0;  // the latest failure
};

enum class BoardState {
  Nothing,  // nothing yet (grey)
  Some,     // some arrived (amber)
  All,      // everything expected by now arrived (green)
  Failed,   // a failure since the last success (red)
  Late,     // the due time passed without an order (its own colour)
};

// Red when the latest failure comes after the latest success. Green with
// the daily data of the day before loaded and an order, or no order yet
// while its due time is still to come. Late when the due time passed
// without an order. Amber with anything arrived (an order, a pick-up
// notice, the daily data); grey otherwise.
BoardState StateOf(const BoardStoreRow& row);
// "全部到齊", "部分到達", "失敗", "尚未收到", "遲到".
const char* StateText(BoardState state);

// The states in the order of the summary: 全部到齊, 部分到達, 失敗, 尚未收到, 遲到.
inline constexpr std::array<BoardState, 5> kBoardStates = {
    BoardState::All, BoardState::Some, BoardState::Failed, BoardState::Nothing, BoardState::Late};

// How many stores are in each state, indexed as kBoardStates.
struct BoardSummary {
  std::array<int, 5> counts{};
  int Of(BoardState state) const;
  friend bool operator==(const BoardSummary&, const BoardSummary&) = default;
};

// The time by which an order is expected: "HH:MM" or "HHMM" of 00:00 to
// 23:59, spaces around allowed. Nothing for any other text (then the
// store has no due time).
std::optional<std::pair<int, int>> ParseDueTime(const std::string& text);

// What the board is judged by besides the log rows: the OrderDueTime
// setting, the stores' own due times (StoreDueTime, when the table exists)
// and the moment it is read.
struct BoardRules {
  std::string orderDueTime;     // the setting; empty: no due time
  std::optional<DateTime> now;  // default: the clock's now
};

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

// The business date whose daily data the board of `day` judges: the day before.
DateTime DailyDataDay(const DateTime& day);

// Trouble first: 失敗 0, 遲到 1, 尚未收到 2, 部分到達 3, 全部到齊 4.
int TroubleRank(BoardState state);

// Orders rows 失敗 first, then 遲到, then the rest; by store id (byte
// order) within each. The board's first order on the tab and the terminal.
void SortByTrouble(std::vector<BoardStoreRow>& rows);

BoardSummary Summarize(const StoreBoard& board);

// The one statement that reads the board of `day` (its date only) in the
// dialect: rows of kind 'S' (a store) and 'H' (an hour). PostgreSQL for
// "PG_SQL", SQL Server for every other dialect.
std::string StoreBoardSql(const SqlDialect& dialect, const DateTime& day);

// Whether table StoreDueTime exists (one row, column Found: 1 or 0), and
// its rows (StoreID, OrderDueTime), in the dialect.
std::string StoreDueTimeExistsSql(const SqlDialect& dialect);
inline constexpr char kStoreDueTimesSql[] = "SELECT StoreID, OrderDueTime FROM StoreDueTime";

// Runs StoreBoardSql on `hq`, reads the causes of the stores' last
// failures (one more statement, only when a store failed that day), the stores' own due times when
// table StoreDueTime exists, judges each store's due time at `rules.now` and sorts the rows by
// store id. Throws Error when the query fails.
StoreBoard LoadStoreBoard(Connection& hq, const DateTime& day, const BoardRules& rules = {});

// The store an activity-log message is about: the store id that the file
// named after its last "檔名:" (or "檔名") carries, by the order and pick-up
// rules or the daily-data rule; empty for any other message.
std::string ActivityStoreID(const std::string& message);

// The column titles of the board, and the texts of a store's row as the
// tab and the terminal show them: store, state, orders (count and the time
// of the last), pick-ups, daily data (loaded or not, when, which file),
// last failure (time, message and cause). A time of the board's day shows as
// HH:MM, of another day as MM/DD HH:MM.
inline constexpr std::array<const char*, 6> kBoardTitles = {"分店", "狀態",     "訂單",
                                                            "取貨", "日結資料", "最後失敗"};
std::array<std::string, 6> BoardCells(const BoardStoreRow& row, const DateTime& day);

// The board as text lines for a terminal: a title, a header, one line per
// store, then the hours with files.
std::vector<std::string> BoardLines(const StoreBoard& board);

// Display columns of UTF-8 `text` on a terminal (a CJK character takes two).
size_t TerminalColumns(const std::string& text);

// The hours with files: "每小時轉入檔案數(上週同日): 08時 3(2) …" (" 無"
// when none), in lines of at most `width` columns (0: one line); a line
// after the first starts with a space.
std::vector<std::string> HourLines(const StoreBoard& board, size_t width = 0);

}  // namespace tovrak
