/*
 * Builds and renders the store board for one day. A single headquarters query returns per-store
 * rows and per-hour file counts; the rows are then sorted by store ID. Next they get their failure
 * causes from the application log, and finally they are judged against due times. LoadStoreBoard
 * must keep this order, because ReadFailureCauses needs each row's failure row and stamp, and
 * JudgeDueTimes sets the orderDue and late values that StateOf reads. StateOf classifies each row,
 * Summarize and SortByTrouble build on that classification, and BoardCells, HourLines and
 * BoardLines turn the board into fixed-width text.
 */
#include "board/store_board.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/clock.h"
#include "base/date_format.h"
#include "base/text.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "loaders/se_file.h"
#include "orders/order_file_name.h"

namespace tovrak {

BoardState StateOf(const BoardStoreRow& row) {
  // The order of the tests matters. A failure newer than the last success outranks everything,
  // even when orders arrived: lastFailRow 12 against lastOkRow 9 gives Failed.
  if (row.lastFailRow > row.lastOkRow) return BoardState::Failed;
  if (row.late) return BoardState::Late;
  // A store has no orders yet, has a due time, and is not late, so that time has not yet passed.
  // Once its daily data is in, it counts as complete.
  const bool orderDueLater = row.orders == 0 && !row.orderDue.empty();
  if (row.dailyLoaded && (row.orders > 0 || orderDueLater)) return BoardState::All;
  // Any single sign of activity counts as partial.
  if (row.orders > 0 || row.pickups > 0 || row.dailyLoaded) return BoardState::Some;
  return BoardState::Nothing;
}

int BoardSummary::Of(BoardState state) const {
  // Counts are stored in kBoardStates order; a state not in that list gives 0.
  for (size_t i = 0; i < kBoardStates.size(); ++i)
    if (kBoardStates[i] == state) return counts[i];
  return 0;
}

BoardSummary Summarize(const StoreBoard& board) {
  BoardSummary summary;
  for (const BoardStoreRow& row : board.rows) {
    const BoardState state = StateOf(row);
    for (size_t i = 0; i < kBoardStates.size(); ++i)
      if (kBoardStates[i] == state) ++summary.counts[i];
  }
  return summary;
}

int TroubleRank(BoardState state) {
  switch (state) {
    case BoardState::Failed:
      return 0;
    case BoardState::Late:
      return 1;
    case BoardState::Nothing:
      return 2;
    case BoardState::Some:
      return 3;
    case BoardState::All:
      return 4;
  }
  // Reached only for a value outside the enumeration.
  return 5;
}

void SortByTrouble(std::vector<BoardStoreRow>& rows) {
  // Ranks are capped at 2, so Nothing, Some and All form one group ordered by store ID, and only
  // Failed and Late come first. For example, A (Some), B (Failed) and C (All) sort as B, A, C.
  const auto rank = [](const BoardStoreRow& r) { return std::min(TroubleRank(StateOf(r)), 2); };
  std::stable_sort(rows.begin(), rows.end(), [&](const BoardStoreRow& a, const BoardStoreRow& b) {
    const int ra = rank(a), rb = rank(b);
    return ra != rb ? ra < rb : a.storeID < b.storeID;
  });
}

// The daily data shown for a day is that of the day before.
DateTime DailyDataDay(const DateTime& day) { return day.DateOnly().AddDays(-1); }

std::optional<std::pair<int, int>> ParseDueTime(const std::string& text) {
  std::string t = Trim(text);
  // "08:30" and "0830" both give (8, 30). "8:30" keeps its colon at index 1 and fails the digit
  // check, and "24:00" fails the range check.
  if (t.size() == 5 && t[2] == ':') t.erase(2, 1);
  if (t.size() != 4) return std::nullopt;
  for (char c : t)
    if (c < '0' || c > '9') return std::nullopt;
  const int hour = std::stoi(t.substr(0, 2)), minute = std::stoi(t.substr(2, 2));
  if (hour > 23 || minute > 59) return std::nullopt;
  return std::pair{hour, minute};
}

const char* StateText(BoardState state) {
  switch (state) {
    case BoardState::All:
      return "全部到齊";
    case BoardState::Some:
      return "部分到達";
    case BoardState::Failed:
      return "失敗";
    case BoardState::Late:
      return "遲到";
    case BoardState::Nothing:
      // Nothing falls out of the switch and shares the fallback text with any value outside the
      // enumeration.
      break;
  }
  return "尚未收到";
}

namespace {

long Number(const Recordset& rs, const char* field) {
  const std::string text = rs.Text(field);
  // An empty field counts as 0; a fraction is truncated.
  return text.empty() ? 0 : static_cast<long>(Val(text));
}

// The file a "資料轉入" message names, without its directory.
std::string FileOfMessage(const std::string& message) {
  // The last occurrence wins, and the name is cut after the last "/" or "\". For example,
  // "...檔名:/in/PO0012.txt" gives "PO0012.txt".
  size_t at = message.rfind("檔名:");
  size_t skip = std::string_view("檔名:").size();
  if (at == std::string::npos) {
    at = message.rfind("檔名");  // the price-change texts have no colon
    skip = std::string_view("檔名").size();
  }
  if (at == std::string::npos) return {};
  const std::string path = message.substr(at + skip);
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

BoardStoreRow StoreRowOf(const Recordset& rs) {
  BoardStoreRow row;
  row.storeID = rs.Text("StoreID");
  row.storeName = rs.Text("StoreName");
  row.orders = static_cast<int>(Number(rs, "POCount"));
  row.lastOrder = rs.Text("POLast");
  row.failedFiles = static_cast<int>(Number(rs, "FailFiles"));
  row.pickups = static_cast<int>(Number(rs, "PTCount"));
  row.lastPickup = rs.Text("PTLast");
  const long ddOk = Number(rs, "DDOkRNo"), ddFail = Number(rs, "DDFailRNo");
  row.dailyLoaded = ddOk > 0;
  row.dailyTime = rs.Text("DDOkTime");
  row.dailyFile = FileOfMessage(rs.Text("DDMsg"));
  row.lastOkRow = std::max(Number(rs, "OkRNo"), ddOk);
  const long dayFail = Number(rs, "FailRNo");
  row.lastFailRow = std::max(dayFail, ddFail);
  // The day's failure supplies the stamp and message when its row is newer than the daily-data
  // failure; otherwise the daily-data failure does.
  if (dayFail > 0 && dayFail > ddFail) {
    row.lastFailure = rs.Text("FailTime");
    row.failureMessage = rs.Text("FailMsg");
  } else if (ddFail > 0) {
    row.lastFailure = rs.Text("DDFailTime");
    // The message of the file that failed when it was the latest attempt.
    row.failureMessage = ddFail == Number(rs, "DDLastRNo") && !rs.Text("DDMsg").empty()
                             ? rs.Text("DDMsg")
                             : "DD檔轉入 轉入失敗";
  }
  return row;
}

std::string TimeOf(const std::string& stamp, const DateTime& day) {
  if (stamp.empty()) return "";
  // The time alone on the board's day; another day shows its date too.
  if (stamp.starts_with(FormatDate(day, "YYYY/MM/DD"))) return stamp.substr(11, 5);
  return stamp.substr(5, 11);
}

// Pads `text` to `width` display columns (a CJK character takes two).
std::string Pad(const std::string& text, size_t width) {
  const size_t cols = TerminalColumns(text);
  // A text already at or over the width still gets one space, so adjacent cells never run
  // together.
  return cols >= width ? text + " " : text + std::string(width - cols, ' ');
}

}  // namespace

size_t TerminalColumns(const std::string& text) {
  size_t cols = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length. Three- and four-byte sequences count two columns,
    // one- and two-byte sequences one; for example, "分店A" takes 2 + 2 + 1 = 5 columns.
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    cols += len >= 3 ? 2 : 1;
    i += len;
  }
  return cols;
}

std::vector<std::string> HourLines(const StoreBoard& board, size_t width) {
  std::vector<std::string> lines;
  std::string hours = "每小時轉入檔案數(上週同日):";
  bool any = false;
  for (int h = 0; h < 24; ++h) {
    const HourCount& c = board.hours[h];
    // Hours with no files on the day and none a week earlier are left out; when every hour is
    // empty, the header is followed by " 無".
    if (c.day == 0 && c.weekAgo == 0) continue;
    char cell[48];
    std::snprintf(cell, sizeof cell, " %02d時 %d(%d)", h, c.day, c.weekAgo);
    // A width of 0 means no wrapping. Otherwise a cell that would overflow starts a new line
    // indented by one space.
    if (width && TerminalColumns(hours) + TerminalColumns(cell) > width) {
      lines.push_back(hours);
      hours = " ";
    }
    hours += cell;
    any = true;
  }
  lines.push_back(any ? hours : hours + " 無");
  return lines;
}

// Each form returns one row with Found set to 1 or 0, so the table can be probed without an error
// when it is absent.
std::string StoreDueTimeExistsSql(const SqlDialect& dialect) {
  // PostgreSQL looks the name up along the search path, as the board's statement does.
  return dialect.type == "PG_SQL"
             ? "SELECT CASE WHEN to_regclass('storeduetime') IS NULL THEN 0 ELSE 1 END AS Found"
             : "SELECT CASE WHEN OBJECT_ID('StoreDueTime') IS NULL THEN 0 ELSE 1 END AS Found";
}

namespace {

// The stores' own due times, from table StoreDueTime when it exists (an
// older database has none: then the setting alone counts).
std::map<std::string, std::string> StoreDueTimes(Connection& hq) {
  std::map<std::string, std::string> due;
  Recordset exists = hq.Execute(StoreDueTimeExistsSql(hq.Dialect()));
  // With no table or no row, the map stays empty and every store falls back to the setting.
  if (exists.Eof() || Number(exists, "Found") == 0) return due;
  Recordset rs = hq.Execute(kStoreDueTimesSql);
  // If a StoreID appears more than once, its last row wins.
  for (; !rs.Eof(); rs.MoveNext()) due[rs.Text("StoreID")] = rs.Text("OrderDueTime");
  return due;
}

// The cause of each row's last failure of the day: the latest row about its
// file (the importers log their own rows with the file name as Remark)
// written before the failure itself.
void ReadFailureCauses(Connection& hq, StoreBoard& board) {
  std::map<std::string, std::vector<BoardStoreRow*>> byFile;
  for (BoardStoreRow& row : board.rows) {
    // Only failures stamped on the board's day qualify, because the log query below covers that
    // day alone.
    if (row.failureMessage.empty() ||
        !row.lastFailure.starts_with(FormatDate(board.day, "YYYY/MM/DD")))
      continue;
    const std::string file = FileOfMessage(row.failureMessage);
    // Several rows may name the same file, so each file keeps a list of rows.
    if (!file.empty()) byFile[file].push_back(&row);
  }
  if (byFile.empty()) return;
  std::string files;
  // The quoted file names are joined into the IN list, one entry per distinct file.
  for (const auto& [file, rows] : byFile) files += (files.empty() ? "" : ", ") + QuotStr(file);
  Recordset rs = hq.Execute("SELECT RNo, Remark, LogMsg FROM xxAPLOG WHERE FileDate >= " +
                            QuotDate(board.day, hq.Dialect()) + " AND FileDate < " +
                            QuotDate(board.day.AddDays(1), hq.Dialect()) + " AND Remark IN (" +
                            files + ") ORDER BY RNo");
  for (; !rs.Eof(); rs.MoveNext()) {
    const auto it = byFile.find(rs.Text("Remark"));
    if (it == byFile.end()) continue;
    // Rows arrive in RNo order, so each later qualifying row overwrites the one before. Only log
    // rows written before the failure row itself qualify.
    const long rno = Number(rs, "RNo");
    for (BoardStoreRow* row : it->second)
      if (rno < row->lastFailRow) row->failureCause = rs.Text("LogMsg");  // the latest wins
  }
}

// Sets each row's due time on the board's day and whether it had passed
// at `now` without an order.
void JudgeDueTimes(StoreBoard& board, const std::string& setting,
                   const std::map<std::string, std::string>& own, const DateTime& now) {
  for (BoardStoreRow& row : board.rows) {
    const auto it = own.find(row.storeID);
    const std::optional<std::pair<int, int>> hm =
        ParseDueTime(it != own.end() && !Trim(it->second).empty() ? it->second : setting);
    if (!hm) continue;
    DateTime due = board.day;
    due.hour = hm->first;
    due.minute = hm->second;
    row.orderDue = FormatDate(due, "YYYY/MM/DD HH:mm:SS");
    // Late requires no orders and now at or past the due time. For example, with a due time of
    // 10:00, now at 10:00 and 0 orders, the row is late.
    row.late = row.orders == 0 && !(now < due);
  }
}

}  // namespace

StoreBoard LoadStoreBoard(Connection& hq, const DateTime& day, const BoardRules& rules) {
  StoreBoard board;
  // The day is cut to its date, so due times start from that midnight and stamps are matched by
  // that date.
  board.day = day.DateOnly();
  Recordset rs = hq.Execute(StoreBoardSql(hq.Dialect(), board.day));
  for (; !rs.Eof(); rs.MoveNext()) {
    // RowKind "S" marks a store row; any other kind is an hour row.
    if (rs.Text("RowKind") == "S") {
      board.rows.push_back(StoreRowOf(rs));
    } else {
      const long hour = Number(rs, "Hr");
      // Hours outside 0 to 23 are skipped so that the index stays within the 24 slots.
      if (hour < 0 || hour > 23) continue;
      board.hours[hour] = {static_cast<int>(Number(rs, "Files")),
                           static_cast<int>(Number(rs, "FilesWeekAgo"))};
    }
  }
  // Sorted here rather than by the server: cheaper, and the same order on both servers.
  std::sort(board.rows.begin(), board.rows.end(),
            [](const BoardStoreRow& a, const BoardStoreRow& b) { return a.storeID < b.storeID; });
  ReadFailureCauses(hq, board);
  // rules.now lets a caller fix the moment of judgment; without it, the clock's current time is
  // used.
  JudgeDueTimes(board, rules.orderDueTime, StoreDueTimes(hq), rules.now.value_or(GetClock().Now()));
  return board;
}

std::string ActivityStoreID(const std::string& message) {
  const std::string file = FileOfMessage(message);
  // The first two characters, in any case, choose the parser: PO and PT name order files, SE has
  // its own, and any other prefix gives no store.
  const std::string kind = UCase(LeftChars(file, 2));
  if (kind == "PO" || kind == "PT") return ParseOrderFileName(file).storeID;
  if (kind == "SE") return SEFileStoreID(file);
  return {};
}

std::array<std::string, 6> BoardCells(const BoardStoreRow& r, const DateTime& day) {
  const auto count = [&](int n, const std::string& last) {
    // The cell is "0", or the count with the time of the last one; for example, 3 orders with the
    // last at 09:15 on the board's day gives "3 (09:15)".
    return n == 0 ? std::string("0") : std::to_string(n) + " (" + TimeOf(last, day) + ")";
  };
  return {r.storeID + " " + r.storeName,
          StateText(StateOf(r)),
          count(r.orders, r.lastOrder),
          count(r.pickups, r.lastPickup),
          r.dailyLoaded ? "已轉入 " + TimeOf(r.dailyTime, day) + " " + r.dailyFile : "未轉入",
          r.lastFailure.empty() ? ""
                                : TimeOf(r.lastFailure, day) + " " + r.failureMessage +
                                      (r.failureCause.empty() ? "" : " (" + r.failureCause + ")")};
}

std::vector<std::string> BoardLines(const StoreBoard& board) {
  // One width per cell of BoardCells. The last width, 0, leaves the failure text unpadded.
  static constexpr size_t kWidths[] = {22, 10, 12, 12, 40, 0};
  std::vector<std::string> lines;
  lines.push_back("分店狀態 " + FormatDate(board.day, "YYYY/MM/DD"));
  const auto line = [](const auto& cells) {
    std::string text;
    for (size_t c = 0; c < cells.size(); ++c)
      text += kWidths[c] ? Pad(cells[c], kWidths[c]) : std::string(cells[c]);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  lines.push_back(line(kBoardTitles));
  for (const BoardStoreRow& r : board.rows) lines.push_back(line(BoardCells(r, board.day)));
  // The hour lines follow the store rows.
  for (std::string& hours : HourLines(board)) lines.push_back(std::move(hours));
  return lines;
}

}  // namespace tovrak
