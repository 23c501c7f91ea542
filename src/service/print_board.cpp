/*
 * Builds one day's store board and prints it as text, CSV or JSON, returning an exit code.
 * PrintBoard checks the date, points the global settings at the INI and log files, and opens the
 * headquarters connection. It then loads the board and passes it to BoardOutput, which copies the
 * rows, sorts them by trouble and hands them to the chosen formatter. BoardExitCode reads only the
 * per-state summary. Text cells are cut by terminal columns, while CSV and JSON quote each field
 * themselves. Connection and query failures go to `err` with the password scrubbed.
 */
#include "service/print_board.h"

#include <array>
#include <cctype>
#include <optional>
#include <string>

#include "base/activity_log.h"
#include "base/app_info.h"
#include "base/clock.h"
#include "base/date_format.h"
#include "base/errors.h"
#include "base/global_settings.h"
#include "base/settings.h"
#include "board/store_board.h"
#include "db/connection.h"
#include "db/connection_string.h"
#include "db/dialect.h"
#include "db/hq_connection.h"

namespace tovrak {

namespace {

// A day written exactly YYYY/MM/DD that the calendar has.
std::optional<DateTime> BoardDay(const std::string& text) {
  // The length and separator checks come before the digit checks. A month of 13, or the 31st of a
  // 30-day month, passes both and is refused only by IsValid.
  if (text.size() != 10 || text[4] != '/' || text[7] != '/') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  DateTime day;
  day.year = std::stoi(text.substr(0, 4));
  day.month = std::stoi(text.substr(5, 2));
  day.day = std::stoi(text.substr(8, 2));
  if (!day.IsValid()) return std::nullopt;
  return day;
}

// Where the connection goes: provider, host, port and database, never the login.
std::string Where(const Settings& settings) {
  return settings.DBProvider + " " + settings.DataSource + ":" +
         std::to_string(settings.DBPortNumber()) + " ZHQ";
}

// `text` cut to at most `width` columns, never inside a character.
std::string Cut(const std::string& text, size_t width) {
  size_t cols = 0, i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The UTF-8 lead byte gives the character's length. Three- and four-byte characters count as
    // two columns, ASCII and two-byte ones as one. For example, "分店A" cut to 4 columns: 分 reaches
    // 2, 店 reaches 4, and A would make 5, so the result is "分店".
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const size_t w = len >= 3 ? 2 : 1;
    // The loop stops before a character that would overflow, so the result can be a column
    // narrower than `width`.
    if (cols + w > width) break;
    cols += w;
    i += len;
  }
  return text.substr(0, i);
}

// `text` cut to width - 1 columns and padded to `width`.
std::string Cell(const std::string& text, size_t width) {
  // Cutting to width - 1 leaves at least one blank column between cells. The padding is `width`
  // minus the cut text's columns as TerminalColumns counts them.
  const std::string cut = Cut(text, width - 1);
  return cut + std::string(width - TerminalColumns(cut), ' ');
}

constexpr size_t kLineWidth = 100;

std::string SummaryText(const StoreBoard& board) {
  const BoardSummary s = Summarize(board);
  std::string text;
  for (size_t i = 0; i < kBoardStates.size(); ++i)
    text +=
        std::string(i ? "  " : "") + StateText(kBoardStates[i]) + " " + std::to_string(s.counts[i]);
  return text;
}

// A line per store: store, state, orders, pick-ups, daily data (its time),
// then the last failure and its message, cut at the line's width.
std::vector<std::string> TextLines(const StoreBoard& board,
                                   const std::vector<BoardStoreRow>& rows) {
  // The five fixed cells take 51 columns. The sixth, the last failure and its message, gets
  // whatever remains of kLineWidth.
  static constexpr size_t kWidths[] = {15, 9, 10, 10, 7};
  std::vector<std::string> lines;
  lines.push_back("分店狀態 " + FormatDate(board.day, "YYYY/MM/DD"));
  lines.push_back(SummaryText(board) +
                  "  (日結資料: " + FormatDate(DailyDataDay(board.day), "YYYY/MM/DD") + ")");
  const auto line = [](const std::array<std::string, 6>& cells) {
    std::string text;
    for (size_t c = 0; c < 5; ++c) text += Cell(cells[c], kWidths[c]);
    // The whole row is cut to 100 columns and its trailing spaces dropped, so a row whose last
    // cells are empty carries no padding.
    text = Cut(text + cells[5], kLineWidth);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  lines.push_back(line({"分店", "狀態", "訂單", "取貨", "日結", "最後失敗"}));
  for (const BoardStoreRow& r : rows) {
    std::array<std::string, 6> cells = BoardCells(r, board.day);
    // For a loaded store, the cell keeps the five bytes that follow the byte length of the "已轉入 "
    // prefix. A store not loaded shows 未轉入 instead.
    cells[4] = r.dailyLoaded ? cells[4].substr(std::string_view("已轉入 ").size(), 5) : "未轉入";
    lines.push_back(line(cells));
  }
  // The hours with files, as many to a line as fit.
  for (std::string& hours : HourLines(board, kLineWidth)) lines.push_back(std::move(hours));
  return lines;
}

std::string CsvField(const std::string& text) {
  // A field is quoted only when it holds a comma, quote, CR or LF. Inner quotes are doubled, so
  // a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::vector<std::string> CsvLines(const StoreBoard& board, const std::vector<BoardStoreRow>& rows) {
  std::vector<std::string> lines = {
      "day,store_id,store_name,state,orders,last_order,pickups,last_pickup,daily_data_day,"
      "daily_loaded,daily_time,daily_file,failed_files,last_failure,failure_message,failure_cause,"
      "order_due"};
  const std::string day = FormatDate(board.day, "YYYY/MM/DD");
  const std::string dailyDay = FormatDate(DailyDataDay(board.day), "YYYY/MM/DD");
  for (const BoardStoreRow& r : rows) {
    const std::string fields[] = {day,
                                  r.storeID,
                                  r.storeName,
                                  StateText(StateOf(r)),
                                  std::to_string(r.orders),
                                  r.lastOrder,
                                  std::to_string(r.pickups),
                                  r.lastPickup,
                                  dailyDay,
                                  r.dailyLoaded ? "1" : "0",
                                  r.dailyTime,
                                  r.dailyFile,
                                  std::to_string(r.failedFiles),
                                  r.lastFailure,
                                  r.failureMessage,
                                  r.failureCause,
                                  r.orderDue};
    std::string line;
    for (const std::string& f : fields) line += "," + CsvField(f);
    // Every field is written after a comma, and substr(1) drops the first one. The fields array
    // follows the header's 17 columns in the same order.
    lines.push_back(line.substr(1));
  }
  return lines;
}

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (u < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      quoted += esc;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// One object: the day, the daily data's day, the counts per state (keyed
// by the state's text) and the stores.
std::string JsonText(const StoreBoard& board, const std::vector<BoardStoreRow>& rows) {
  const BoardSummary s = Summarize(board);
  std::string json =
      "{\"day\":" + JsonString(FormatDate(board.day, "YYYY/MM/DD")) +
      ",\"dailyDataDay\":" + JsonString(FormatDate(DailyDataDay(board.day), "YYYY/MM/DD")) +
      ",\"summary\":{";
  for (size_t i = 0; i < kBoardStates.size(); ++i)
    json += std::string(i ? "," : "") + JsonString(StateText(kBoardStates[i])) + ":" +
            std::to_string(s.counts[i]);
  json += "},\"stores\":[";
  for (size_t i = 0; i < rows.size(); ++i) {
    const BoardStoreRow& r = rows[i];
    json +=
        std::string(i ? "," : "") + "{\"storeID\":" + JsonString(r.storeID) +
        ",\"storeName\":" + JsonString(r.storeName) +
        ",\"state\":" + JsonString(StateText(StateOf(r))) +
        ",\"orders\":" + std::to_string(r.orders) + ",\"lastOrder\":" + JsonString(r.lastOrder) +
        ",\"pickups\":" + std::to_string(r.pickups) +
        ",\"lastPickup\":" + JsonString(r.lastPickup) +
        ",\"dailyLoaded\":" + (r.dailyLoaded ? "true" : "false") +
        ",\"dailyTime\":" + JsonString(r.dailyTime) + ",\"dailyFile\":" + JsonString(r.dailyFile) +
        ",\"failedFiles\":" + std::to_string(r.failedFiles) +
        ",\"lastFailure\":" + JsonString(r.lastFailure) +
        ",\"failureMessage\":" + JsonString(r.failureMessage) +
        ",\"failureCause\":" + JsonString(r.failureCause) +
        ",\"orderDue\":" + JsonString(r.orderDue) + "}";
  }
  return json + "]}";
}

}  // namespace

std::optional<BoardFormat> BoardFormatNamed(const std::string& name) {
  if (name == "text") return BoardFormat::Text;
  if (name == "csv") return BoardFormat::Csv;
  if (name == "json") return BoardFormat::Json;
  return std::nullopt;
}

int BoardExitCode(const StoreBoard& board) {
  const BoardSummary s = Summarize(board);
  // Failed is tested first, so a board with both a failed store and a late one returns 1, not 4.
  if (s.Of(BoardState::Failed) > 0) return kBoardSomeFailed;
  if (s.Of(BoardState::Nothing) + s.Of(BoardState::Late) > 0) return kBoardSomeMissing;
  return kBoardAllWell;
}

std::vector<std::string> BoardOutput(const StoreBoard& board, BoardFormat format) {
  // The rows are copied, so the board itself keeps its loaded order.
  std::vector<BoardStoreRow> rows = board.rows;
  SortByTrouble(rows);
  switch (format) {
    case BoardFormat::Csv:
      return CsvLines(board, rows);
    case BoardFormat::Json:
      return {JsonText(board, rows)};
    // Text breaks out of the switch and is built after it.
    case BoardFormat::Text:
      break;
  }
  return TextLines(board, rows);
}

int PrintBoard(const std::string& date, std::FILE* out, std::FILE* err, BoardFormat format) {
  // An empty date means today's date, without its time, from the clock in use. Anything else must
  // pass BoardDay, or usage code 2 is returned.
  std::optional<DateTime> day =
      date.empty() ? std::optional(GetClock().Now().DateOnly()) : BoardDay(date);
  if (!day) {
    std::fprintf(err, "日期格式錯誤: %s (YYYY/MM/DD)\n", date.c_str());
    return kBoardBadUsage;
  }
  // The settings as a start reads them, without writing the file back or
  // purging the logs: the service itself may be running beside this.
  GlobalSettings.IniFile = ConfigDirectory() + "/" + App().exeName + ".INI";
  GlobalSettings.LogFile = App().path + "/" + App().exeName + ".LOG";
  GlobalSettings.ErrFile = App().path + "/" + App().exeName + ".ERR";
  // The settings are only read here; the file is never written back.
  const Settings settings = ReadSettings(GlobalSettings.IniFile);
  GlobalSettings.UserID = settings.DefUserID;
  GlobalSettings.ComputerName = GetPCName();

  Connection conn;
  try {
    const std::optional<std::string> connStr = HQConnectionString(settings);
    // A missing provider is raised as an Error, so the same catch prints it with the connection's
    // target.
    if (!connStr) throw Error(3706, "Provider cannot be found: " + settings.DBProvider);
    // The connection timeout is fixed at 10 seconds; the command timeout comes from the settings.
    conn.ConnectionTimeout = 10;
    conn.CommandTimeout = settings.DBCommandTimeoutSeconds();
    conn.SetConnectionString(*connStr);
    conn.SetOdbcDriver(settings.SQLDriver);
    conn.Open();
    SetDBType(&conn);
  } catch (...) {
    std::fprintf(err, "連線POS主機資料庫失敗! %s: %s\n", Where(settings).c_str(),
                 ScrubSecret(CurrentError().description, settings.DBPassword).c_str());
    return kBoardNoDatabase;
  }
  StoreBoard board;
  try {
    // A failed query also returns kBoardNoDatabase, after the connection itself succeeded.
    board = LoadStoreBoard(conn, *day, {settings.OrderDueTime, std::nullopt});
  } catch (...) {
    std::fprintf(err, "分店狀態讀取失敗: %s\n",
                 ScrubSecret(CurrentError().description, settings.DBPassword).c_str());
    return kBoardNoDatabase;
  }
  for (const std::string& line : BoardOutput(board, format))
    std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
  // The exit code depends only on the board's states, not on the output format.
  return BoardExitCode(board);
}

}  // namespace tovrak
