/*
 * Turns a service snapshot and a board read into text answers: a self-reloading HTML page, board
 * and status JSON, Prometheus metrics, and a health verdict that StatusJson embeds. Every outside
 * string goes through HtmlEscape or JsonEscape, both built on EscapeUtf8, which replaces invalid
 * UTF-8 with U+FFFD and hands each ASCII byte to a per-format lambda. The page joins the service
 * list, the board sorted by SortByTrouble and coloured by the CSS from StateStyles, the hourly
 * chart from HourChartSvg, and the activity folded by RepeatFolding and shown newest first. No
 * state is kept between calls.
 */
#include "service/status_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "base/date_format.h"
#include "service/activity_fold.h"

namespace tovrak {

namespace {

// The kinds of files a pass handles and the outcomes of one, so that every
// series exists from the start (a counter that appears later loses its
// first increase in a rate).
constexpr const char* kFileKinds[] = {"PO", "PT", "SE", "CUST", "PC", "TC", "STOREMENU"};
// MetricsText seeds every pair of a kind and one of these outcomes with 0, so the 7 kinds give 21
// file series before any file has been seen.
constexpr const char* kOutcomes[] = {"ok", "failed", "skipped"};

// The page's board has one column more than the window's: when orders are due.
constexpr char kDueTitle[] = "應到時間";

// The length of the UTF-8 sequence starting at `text[i]`, 0 when it is
// not a valid one (a stray byte, an overlong form, a surrogate, beyond U+10FFFF).
size_t Utf8Length(std::string_view text, size_t i) {
  // The cast to unsigned char keeps the bit tests below correct where char is signed.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned min = 0;
  unsigned cp = 0;
  // A lead byte 110xxxxx starts 2 bytes, 1110xxxx 3 and 11110xxx 4; `min` is the smallest code
  // point that needs that length, and `cp` starts with the lead's payload bits.
  if ((c & 0xE0) == 0xC0) {
    n = 2, min = 0x80, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, min = 0x800, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, min = 0x10000, cp = c & 0x07;
  } else {
    // Continuation bytes (10xxxxxx) and 0xF8..0xFF cannot start a sequence.
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid.
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    // Each continuation must be 10xxxxxx and adds 6 bits: E4 B8 AD gives ((0x4 << 6 | 0x38) << 6)
    // | 0x2D = 0x4E2D.
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // C0 80 decodes to 0, below min 0x80, so the overlong form is rejected; ED A0 80 decodes to
  // 0xD800, a surrogate, and is rejected too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Calls `plain(ascii char)` for each ASCII byte and `other(sequence)` for
// each valid multi-byte sequence; an invalid byte becomes U+FFFD, so that
// what is written is always valid UTF-8.
template <typename Ascii>
std::string EscapeUtf8(std::string_view text, Ascii ascii) {
  std::string out;
  // The 16 spare bytes leave room for a few escapes; longer output simply grows the string.
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8Length(text, i);
    // Only the one bad byte is replaced before scanning on, so E4 followed by 'A' gives U+FFFD
    // then 'A', and each stray continuation byte gives its own U+FFFD.
    if (n == 0) {
      // The three UTF-8 bytes of U+FFFD.
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (n == 1) {
      ascii(out, text[i]);
      ++i;
    } else {
      // Multi-byte sequences are copied unchanged; only ASCII reaches the lambda, so escaping only
      // ever touches ASCII characters.
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

// A complete JSON string literal, quotes included.
std::string Quoted(std::string_view text) { return "\"" + JsonEscape(text) + "\""; }
std::string Bool(bool value) { return value ? "true" : "false"; }

// The key used in the CSS classes "st-" and "row-", in the JSON's stateKey and in the metrics'
// state label; Nothing and any value outside the switch give "nothing".
const char* StateKey(BoardState state) {
  switch (state) {
    case BoardState::All:
      return "all";
    case BoardState::Some:
      return "some";
    case BoardState::Failed:
      return "failed";
    case BoardState::Late:
      return "late";
    case BoardState::Nothing:
      break;
  }
  return "nothing";
}

// The board tab's colours of the states, and the ink on them.
const char* StateColour(BoardState state) {
  switch (state) {
    case BoardState::All:
      return "#3caa46";
    case BoardState::Some:
      return "#ffbe00";
    case BoardState::Failed:
      return "#d72828";
    case BoardState::Late:
      return "#8c46be";
    case BoardState::Nothing:
      break;
  }
  // Nothing, and any value the switch does not list, is grey.
  return "#aaaaaa";
}
// Only the yellow of Some takes black ink; every other colour takes white.
const char* StateInk(BoardState state) { return state == BoardState::Some ? "#000000" : "#ffffff"; }

// The lease as a key for the JSON and the metrics label; anything but Active or Standby is
// "unknown".
const char* LeaseKey(LeaseState lease) {
  switch (lease) {
    case LeaseState::Active:
      return "active";
    case LeaseState::Standby:
      return "standby";
    case LeaseState::Unknown:
      break;
  }
  return "unknown";
}

// The lease as the page shows it, with the same fallback as LeaseKey.
const char* LeaseText(LeaseState lease) {
  switch (lease) {
    case LeaseState::Active:
      return "持有租約";
    case LeaseState::Standby:
      return "待命";
    case LeaseState::Unknown:
      break;
  }
  return "未知";
}

// The day as the page, the JSON and the page title show it.
std::string DayText(const DateTime& day) { return FormatDate(day, "YYYY/MM/DD"); }

// A due time on the board's day as "HH:MM", as the window shows times of
// that day; any other text as it stands.
std::string DueText(const std::string& due, const DateTime& day) {
  char prefix[16];
  // The prefix is the day's 11 characters "YYYY/MM/DD " with its trailing space.
  std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d ", day.year, day.month, day.day);
  // Requiring 16 characters keeps substr(11, 5) inside the text; for a "YYYY/MM/DD HH:MM:SS" due
  // on the board's day it yields "HH:MM", while a due on another day or in another form stays
  // whole.
  if (due.size() >= 16 && due.starts_with(prefix)) return due.substr(11, 5);
  return due;
}

// Unix seconds of a local "YYYY/MM/DD HH:MM:SS"; 0 when empty or not a time.
long long UnixSeconds(const std::string& local) {
  // 0 stands for "none" in the metrics' timestamp gauges.
  if (local.empty()) return 0;
  const std::optional<DateTime> t = ParseDate(local);
  return t ? static_cast<long long>(t->ToTimeT()) : 0;
}

// A number for the metrics: integral values without a fraction.
std::string Number(double value) {
  char text[40];
  // Whole values between -1e15 and 1e15 print as integers, "3" rather than "3.0", which also
  // covers every count and tick coordinate written here.
  if (value == static_cast<double>(static_cast<long long>(value)) && value < 1e15 && value > -1e15)
    return std::to_string(static_cast<long long>(value));
  // The shortest form that reads back the same: 0.1 rather than 0.10000000000000001.
  for (int precision = 1; precision <= 17; ++precision) {
    // Tries 1 to 17 significant digits; 17 always reads back the same double, so `text` is filled
    // on every path. For 0.1, "%.1g" already gives "0.1" and the loop stops at 1.
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// The escaping of a label value in the text format: \\, \" and \n.
std::string LabelValue(std::string_view text) {
  // Every other byte, UTF-8 included, passes as it is.
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// Value ticks for counts up to `top`: 0 and equal steps of 1, 2 or 5
// times a power of ten, at most 4 steps.
std::vector<int> Ticks(int top) {
  // A top of 0 or less counts as 1, so an empty chart still gets the ticks 0 and 1.
  top = std::max(top, 1);
  int step = 1;
  // Tries the steps 1, 2, 5, 10, 20, 50, … and keeps the first whose ceil(top / step) is at most
  // 4. For top 37: 1, 2 and 5 need 37, 19 and 8 steps, 10 needs 4, so the ticks are 0, 10, 20, 30.
  for (int scale = 1;; scale *= 10) {
    bool found = false;
    for (int m : {1, 2, 5}) {
      if ((top + m * scale - 1) / (m * scale) <= 4) {
        step = m * scale;
        found = true;
        break;
      }
    }
    if (found) break;
  }
  std::vector<int> ticks;
  // The last tick never exceeds `top`; it can fall short of it, as 30 does for 37.
  for (int v = 0; v <= top; v += step) ticks.push_back(v);
  return ticks;
}

// The hourly chart: today's files as bars, the same weekday a week ago as
// a dashed line, value ticks on the left, every third hour named. The
// labels hang from their places and have room for text twice the desktop
// size, which a phone needs once the chart is scaled down to its width;
// the legend is text of the page under it.
std::string HourChartSvg(const std::array<HourCount, 24>& hours) {
  // Starting at 1 keeps `top` above 0, so y() and the bar heights never divide by zero.
  int most = 1;
  for (const HourCount& h : hours) most = std::max({most, h.day, h.weekAgo});
  const std::vector<int> ticks = Ticks(most);
  // Ticks never exceed `most`, so `top` equals `most` and the tallest value reaches the top of the
  // plot.
  const int top = std::max(ticks.back(), most);
  // 48 units on the left hold the tick labels, 12 lie above the 160-unit plot, and 204 - 12 - 160
  // = 32 below it hold the hour labels.
  constexpr double kLeft = 48, kTop = 12, kWidth = 720, kPlotH = 160, kHeight = 204;
  // (720 - 48 - 6) / 24 = 27.75 units per hour; the 6 keep the last slot off the right edge.
  constexpr double kSlot = (kWidth - kLeft - 6) / 24;
  // Maps a count to SVG y, 0 on the baseline at 172 and `top` at 12: with top 40, a count of 10
  // lands at 12 + 160 - 40 = 132.
  const auto y = [&](int v) { return kTop + kPlotH - kPlotH * v / top; };
  std::string svg = "<svg class=\"hours\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(kHeight) +
                    "\" role=\"img\" "
                    "aria-label=\"每小時轉入檔案數\" xmlns=\"http://www.w3.org/2000/svg\">";
  for (int t : ticks) {
    const std::string ty = Number(y(t));
    svg += "<line class=\"grid\" x1=\"" + Number(kLeft) + "\" x2=\"" + Number(kWidth - 6) +
           "\" y1=\"" + ty + "\" y2=\"" + ty + "\"/>";
    svg += "<text class=\"tick\" x=\"" + Number(kLeft - 4) + "\" y=\"" + ty +
           "\" text-anchor=\"end\" dominant-baseline=\"central\">" + std::to_string(t) + "</text>";
  }
  std::string line;
  for (int h = 0; h < 24; ++h) {
    const double x = kLeft + kSlot * h;
    const HourCount& c = hours[h];
    // An hour with no files draws no bar, but the week-ago line still gets a point for it.
    if (c.day > 0)
      svg += "<rect class=\"bar\" x=\"" + Number(x + 2) + "\" y=\"" + Number(y(c.day)) +
             "\" width=\"" + Number(kSlot - 4) + "\" height=\"" + Number(kPlotH * c.day / top) +
             "\"><title>" + std::to_string(h) + "時 " + std::to_string(c.day) + " (上週同日 " +
             std::to_string(c.weekAgo) + ")</title></rect>";
    // One "x,y" point per hour at the slot's centre, separated by spaces.
    line += (h ? " " : "") + Number(x + kSlot / 2) + "," + Number(y(c.weekAgo));
    // Labels 00, 03, …, 21 hang 6 units under the plot, centred on their slots.
    if (h % 3 == 0)
      svg += "<text class=\"hour\" x=\"" + Number(x + kSlot / 2) + "\" y=\"" +
             Number(kTop + kPlotH + 6) +
             "\" text-anchor=\"middle\" dominant-baseline=\"hanging\">" + (h < 10 ? "0" : "") +
             std::to_string(h) + "</text>";
  }
  // Drawn after the bars, so the dashed line lies on top of them.
  svg += "<polyline class=\"weekago\" points=\"" + line + "\"/>";
  return svg + "</svg>";
}

// An activity line with the repeats folded into it.
struct FoldedLine {
  ActivityLine line;
  int repeats = 0;       // identical entries after it
  std::string lastTime;  // of the last of them
};

// The activity, oldest first, folded as the window folds it.
std::vector<FoldedLine> FoldedActivity(const std::vector<ActivityLine>& activity) {
  std::vector<FoldedLine> lines;
  RepeatFolding folding;
  for (const ActivityLine& a : activity) {
    // The id this entry gets if it is kept, counted from 1, so `kept->id - 1` indexes `lines`.
    const long id = static_cast<long>(lines.size()) + 1;  // ids start at 1
    // When RepeatFolding returns a Kept, the entry folds into an earlier line: that line takes the
    // Kept's repeat count and last time, and the entry itself is not added.
    if (const RepeatFolding::Kept* kept = folding.Add({a.time, a.type, a.message}, id)) {
      lines[kept->id - 1].repeats = kept->repeats;
      lines[kept->id - 1].lastTime = kept->lastTime;
      continue;
    }
    // A line that is kept starts with no repeats.
    lines.push_back({a, 0, {}});
  }
  return lines;
}

// The sixth board column wraps while the others stay on one line. Below 640 px each row becomes a
// card with the table head hidden, empty cells are dropped, and each cell gets its column title as
// ::before content from StateStyles; the chart's text doubles from 11 to 22 px.
constexpr char kStyle[] = R"(
body{font-family:sans-serif;margin:0 auto;padding:8px;max-width:1100px;color:#222;background:#fff}
h1{font-size:1.3em;margin:4px 0}h2{font-size:1.1em;margin:12px 0 4px}
dl.service{display:grid;grid-template-columns:max-content 1fr;gap:2px 10px;margin:0}
dl.service dt{color:#555}dl.service dd{margin:0}
.bad{color:#d72828;font-weight:bold}.good{color:#2a7a34}
ul.summary{list-style:none;padding:0;margin:4px 0;display:flex;flex-wrap:wrap;gap:4px}
ul.summary li{padding:2px 6px;border-radius:3px}
.scroll{overflow-x:auto;-webkit-overflow-scrolling:touch}
table.board{border-collapse:collapse;white-space:nowrap;font-size:.9em}
table.board td:nth-child(6){white-space:normal;overflow-wrap:anywhere;min-width:12em}
table.board th,table.board td{border:1px solid #ccc;padding:2px 6px;text-align:left}
table.board th{background:#eee}
td.state{text-align:center}
p.error{color:#d72828;font-weight:bold}
svg.hours{width:100%;max-width:720px;height:auto}
svg .grid{stroke:#ddd;stroke-width:1}svg .bar{fill:#3c78c8}
svg .weekago{fill:none;stroke:#888;stroke-width:1.5;stroke-dasharray:4 3}
svg text{font-size:11px;fill:#555}
p.legend{margin:0;max-width:720px;text-align:right;font-size:.8em;color:#555}
p.legend .bar{color:#3c78c8}p.legend .weekago{color:#888}
ol.activity{list-style:none;padding:0;margin:0;font-size:.9em}
ol.activity li{padding:1px 0;border-bottom:1px solid #eee;overflow-wrap:anywhere}
ol.activity li.failure{color:#d72828;font-weight:bold}
footer{margin-top:12px;color:#666;font-size:.85em}
@media (max-width:640px){
table.board,table.board tbody,table.board tr,table.board td{display:block}
table.board thead{display:none}
table.board{white-space:normal;font-size:1em}
table.board tr{border:1px solid #ccc;border-left-width:6px;border-radius:4px;margin:0 0 8px}
table.board td,table.board td.state{border:0;border-top:1px solid #eee;padding:3px 6px;
text-align:left;overflow-wrap:anywhere;min-width:0}
table.board td:first-child{border-top:0;font-weight:bold}
table.board td:empty{display:none}
table.board td::before{display:inline-block;min-width:5em;color:#555;font-weight:normal}
table.board td.state::before{color:inherit}
svg text{font-size:22px}
}
)";

// One ".st-" rule per state for the summary and the state cells, then, inside a media query opened
// here and closed by the final "}", each row's edge colour and one title per column. nth-child
// counts from 1, and the extra due column is number kBoardTitles.size() + 1, matching the extra
// header that StatusPageHtml writes.
std::string StateStyles() {
  std::string css;
  for (BoardState s : kBoardStates)
    css += std::string(".st-") + StateKey(s) + "{background:" + StateColour(s) +
           ";color:" + StateInk(s) + "}\n";
  // On a narrow screen each store is a card edged in its state's colour,
  // each cell under its column's title.
  css += "@media (max-width:640px){\n";
  for (BoardState s : kBoardStates)
    css += std::string("table.board tr.row-") + StateKey(s) +
           "{border-left-color:" + StateColour(s) + "}\n";
  const auto label = [&](size_t column, const char* title) {
    css += "table.board td:nth-child(" + std::to_string(column) + ")::before{content:\"" + title +
           "\"}\n";
  };
  for (size_t c = 0; c < kBoardTitles.size(); ++c) label(c + 1, kBoardTitles[c]);
  label(kBoardTitles.size() + 1, kDueTitle);
  return css + "}\n";
}

}  // namespace

// These five characters are replaced, so the result fits both element text and double- or
// single-quoted attribute values; invalid UTF-8 becomes U+FFFD.
std::string HtmlEscape(std::string_view text) {
  return EscapeUtf8(text, [](std::string& out, char c) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  });
}

std::string JsonEscape(std::string_view text) {
  return EscapeUtf8(text, [](std::string& out, char c) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  });
}

// The conditions are checked in a fixed order and the first that decides gives the verdict; a null
// snapshot counts as not started.
Health HealthOf(const StatusSnapshot* status, long long nowMono) {
  if (!status) return {false, "服務尚未啟動"};
  const StatusSnapshot& s = *status;
  if (!s.running)
    return {false, s.runningSinceMono < 0 && s.passCount == 0 ? "服務尚未啟動" : "服務已暫停"};
  if (!s.databaseUp)
    return {false, "資料庫無法連線" +
                       (s.databaseProblem.empty() ? std::string() : ": " + s.databaseProblem)};
  // Without its directory nothing can be received, nor the lease asked for.
  if (s.orderDirMissing) return {false, "接收目錄不存在: " + s.orderDir};
  // A standby runs no passes: its database answering is all it needs.
  if (s.lease == LeaseState::Standby) return {true, "待命中,資料庫可連線"};
  // Mono times are in milliseconds. A transfer may run its step limit plus 60 s: with a limit of
  // 30, it turns unhealthy after 90 000 ms. A limit of 0 or less never fails it.
  if (s.transferSinceMono >= 0) {
    // The transfer's statements, then the rest of its minute waited out.
    const long long limit = s.passStepLimitSeconds;
    if (limit > 0 && nowMono - s.transferSinceMono > (limit + 60) * 1000)
      return {false, "轉入銷售進行中,超過" + std::to_string(limit + 60) + "秒沒有結束"};
    return {true, "正常,轉入銷售中"};
  }
  if (s.passRunning) {
    // A step longer than its statements may take is a pass that hangs.
    const long long limit = s.passStepLimitSeconds;
    // Measured from the start of the current step; with no limit, or no step time yet, a running
    // pass stays healthy.
    if (limit > 0 && s.passStepMono >= 0 && nowMono - s.passStepMono > limit * 1000)
      return {false, "檢查進行中,超過" + std::to_string(limit) + "秒沒有進展"};
    return {true, "正常,檢查進行中"};
  }
  // Three check intervals, an interval counting as at least 1 s; an interval of 20 allows 60 s.
  const long long limitSeconds = 3LL * std::max(s.checkIntervalSeconds, 1);
  // Counted from the last pass's end, or from the start when none ended
  // since, or from the end of a transfer, which holds the passes back.
  long long since = std::max({s.lastPassEndMono, s.runningSinceMono, s.lastTransferEndMono});
  // When no pass has ended, the service never started and no transfer ended, the time the snapshot
  // was published is used.
  if (since < 0) since = s.publishedMono;
  if (nowMono - since > limitSeconds * 1000)
    return {false, "超過" + std::to_string(limitSeconds) + "秒沒有完成檢查"};
  return {true, "正常"};
}

// Without a board, "error" holds the reason, "summary" is null and both arrays are empty; with
// one, "error" is null. The summary is keyed by each state's display text, in the order of
// kBoardStates.
std::string BoardJson(const BoardRead& read) {
  std::string json = "{\"day\":" + Quoted(DayText(read.day)) +
                     ",\"readAt\":" + Quoted(read.readAt) +
                     ",\"error\":" + (read.board ? std::string("null") : Quoted(read.error));
  if (!read.board) return json + ",\"summary\":null,\"stores\":[],\"hours\":[]}";
  const StoreBoard& board = *read.board;
  const BoardSummary summary = Summarize(board);
  json += ",\"summary\":{";
  for (size_t i = 0; i < kBoardStates.size(); ++i)
    json += std::string(i ? "," : "") + Quoted(StateText(kBoardStates[i])) + ":" +
            std::to_string(summary.counts[i]);
  json += "},\"stores\":[";
  // Sorted on a copy, so the board read itself keeps its order.
  std::vector<BoardStoreRow> rows = board.rows;
  SortByTrouble(rows);
  for (size_t i = 0; i < rows.size(); ++i) {
    const BoardStoreRow& r = rows[i];
    const BoardState state = StateOf(r);
    json += std::string(i ? "," : "") + "{\"id\":" + Quoted(r.storeID) +
            ",\"name\":" + Quoted(r.storeName) + ",\"state\":" + Quoted(StateText(state)) +
            ",\"stateKey\":" + Quoted(StateKey(state)) + ",\"orders\":" + std::to_string(r.orders) +
            ",\"lastOrder\":" + Quoted(r.lastOrder) + ",\"pickups\":" + std::to_string(r.pickups) +
            ",\"lastPickup\":" + Quoted(r.lastPickup) + ",\"dailyLoaded\":" + Bool(r.dailyLoaded) +
            ",\"dailyTime\":" + Quoted(r.dailyTime) + ",\"dailyFile\":" + Quoted(r.dailyFile) +
            ",\"lastFailure\":" + Quoted(r.lastFailure) +
            ",\"failureMessage\":" + Quoted(r.failureMessage) +
            ",\"failureCause\":" + Quoted(r.failureCause) +
            ",\"failedFiles\":" + std::to_string(r.failedFiles) +
            ",\"orderDue\":" + Quoted(r.orderDue) + ",\"late\":" + Bool(r.late) + "}";
  }
  json += "],\"hours\":[";
  // Always all 24 hours, zeros included.
  for (int h = 0; h < 24; ++h)
    json += std::string(h ? "," : "") + "{\"hour\":" + std::to_string(h) +
            ",\"day\":" + std::to_string(board.hours[h].day) +
            ",\"weekAgo\":" + std::to_string(board.hours[h].weekAgo) + "}";
  return json + "]}";
}

// "lastPass" is null when empty. "secondsSinceLastPass" is null when no pass has ended, clamped at
// 0 and truncated to whole seconds. The activity goes out oldest first and unfolded, unlike on the
// page.
std::string StatusJson(const StatusSnapshot& s, long long nowMono) {
  const Health health = HealthOf(&s, nowMono);
  std::string json =
      "{\"running\":" + Bool(s.running) + ",\"passRunning\":" + Bool(s.passRunning) +
      ",\"lease\":" + Quoted(LeaseKey(s.lease)) + ",\"databaseUp\":" + Bool(s.databaseUp) +
      ",\"databaseProblem\":" + Quoted(s.databaseProblem) +
      ",\"orderDirUp\":" + Bool(!s.orderDirMissing) +
      ",\"lastPass\":" + (s.lastPass.empty() ? std::string("null") : Quoted(s.lastPass)) +
      ",\"secondsSinceLastPass\":" +
      (s.lastPassEndMono < 0 ? std::string("null")
                             : std::to_string(std::max(0LL, nowMono - s.lastPassEndMono) / 1000)) +
      ",\"passCount\":" + std::to_string(s.passCount) +
      ",\"checkIntervalSeconds\":" + std::to_string(s.checkIntervalSeconds) +
      ",\"filesWaiting\":" + std::to_string(s.filesWaiting) + ",\"version\":" + Quoted(s.version) +
      ",\"publishedAt\":" + Quoted(s.publishedAt) + ",\"health\":{\"ok\":" + Bool(health.ok) +
      ",\"reason\":" + Quoted(health.reason) + "},\"activity\":[";
  for (size_t i = 0; i < s.activity.size(); ++i) {
    const ActivityLine& a = s.activity[i];
    json += std::string(i ? "," : "") + "{\"time\":" + Quoted(a.time) +
            ",\"type\":" + Quoted(a.type) + ",\"message\":" + Quoted(a.message) +
            ",\"failure\":" + Bool(a.failure) + "}";
  }
  return json + "]}";
}

std::string MetricsText(const StatusSnapshot& s, const BoardRead& today, long long nowMono) {
  (void)nowMono;
  std::string out;
  const auto head = [&](const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  };
  const auto sample = [&](const std::string& series, double value) {
    out += series + " " + Number(value) + "\n";
  };

  head("tovrak_files_total", "counter", "Files handled by the receive passes since start-up.");
  // Copied so the seeding leaves the snapshot alone; try_emplace adds only the missing pairs with
  // 0. The map sorts the output and also keeps kinds that are not in kFileKinds.
  std::map<std::pair<std::string, std::string>, long> files = s.counts.files;
  for (const char* kind : kFileKinds)
    for (const char* outcome : kOutcomes) files.try_emplace({kind, outcome}, 0);
  for (const auto& [key, n] : files)
    sample("tovrak_files_total{kind=\"" + LabelValue(key.first) + "\",outcome=\"" +
               LabelValue(key.second) + "\"}",
           static_cast<double>(n));

  head("tovrak_rows_loaded_total", "counter",
       "Data rows written into the headquarters database by files that committed.");
  std::map<std::string, long> rows = s.counts.rows;
  for (const char* kind : kFileKinds) rows.try_emplace(kind, 0);
  for (const auto& [kind, n] : rows)
    sample("tovrak_rows_loaded_total{kind=\"" + LabelValue(kind) + "\"}", static_cast<double>(n));

  head("tovrak_pass_duration_seconds", "histogram", "How long the receive passes took.");
  // Bucket values are summed so each "le" series counts every pass up to its bound: buckets 2, 3,
  // 1 print as 2, 5, 6. The +Inf bucket is the total count.
  long cumulative = 0;
  for (size_t i = 0; i < DurationHistogram::kBounds.size(); ++i) {
    cumulative += s.passSeconds.buckets[i];
    sample(
        "tovrak_pass_duration_seconds_bucket{le=\"" + Number(DurationHistogram::kBounds[i]) + "\"}",
        static_cast<double>(cumulative));
  }
  sample("tovrak_pass_duration_seconds_bucket{le=\"+Inf\"}",
         static_cast<double>(s.passSeconds.count));
  sample("tovrak_pass_duration_seconds_sum", s.passSeconds.sum);
  sample("tovrak_pass_duration_seconds_count", static_cast<double>(s.passSeconds.count));

  head("tovrak_last_pass_timestamp_seconds", "gauge",
       "Unix time the last completed receive pass started; 0 when none since start-up.");
  // 0 when there is no last pass or its text does not parse.
  sample("tovrak_last_pass_timestamp_seconds", static_cast<double>(UnixSeconds(s.lastPass)));
  head("tovrak_last_import_success_timestamp_seconds", "gauge",
       "Unix time of the last file imported; 0 when none since start-up.");
  sample("tovrak_last_import_success_timestamp_seconds",
         static_cast<double>(UnixSeconds(s.counts.lastImportOk)));

  head("tovrak_passes_total", "counter", "Receive passes run since start-up.");
  sample("tovrak_passes_total", static_cast<double>(s.passCount));
  head("tovrak_files_waiting", "gauge", "Incoming files of the kinds a pass handles.");
  sample("tovrak_files_waiting", s.filesWaiting);
  head("tovrak_lease", "gauge", "The service lease as the last tick found it: 1 for the state.");
  // The state equal to s.lease reads 1, the other two read 0.
  for (LeaseState l : {LeaseState::Active, LeaseState::Standby, LeaseState::Unknown})
    sample(std::string("tovrak_lease{state=\"") + LeaseKey(l) + "\"}", s.lease == l ? 1 : 0);
  head("tovrak_database_up", "gauge", "1 when the service's database connection answered.");
  sample("tovrak_database_up", s.databaseUp ? 1 : 0);
  head("tovrak_order_dir_up", "gauge", "1 unless the last tick found no incoming directory.");
  sample("tovrak_order_dir_up", s.orderDirMissing ? 0 : 1);
  head("tovrak_running", "gauge", "1 when the service is started and not paused.");
  sample("tovrak_running", s.running ? 1 : 0);
  head("tovrak_pass_running", "gauge", "1 while a receive pass is under way.");
  sample("tovrak_pass_running", s.passRunning ? 1 : 0);

  head("tovrak_board_up", "gauge", "1 when today's store board could be read.");
  sample("tovrak_board_up", today.board ? 1 : 0);
  head("tovrak_stores", "gauge", "Stores per board state today.");
  // Without a board, tovrak_stores keeps its HELP and TYPE lines but has no samples, and
  // tovrak_board_up reads 0.
  if (today.board) {
    const BoardSummary summary = Summarize(*today.board);
    for (size_t i = 0; i < kBoardStates.size(); ++i)
      sample(std::string("tovrak_stores{state=\"") + StateKey(kBoardStates[i]) + "\"}",
             summary.counts[i]);
  }
  return out;
}

// The refresh is at least 1 second, even for a `refreshSeconds` of 0 or less.
std::string StatusPageHtml(const StatusSnapshot& s, const BoardRead& read, int refreshSeconds) {
  const std::string day = DayText(read.day);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"zh-Hant\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta http-equiv=\"refresh\" content=\"" +
      std::to_string(std::max(refreshSeconds, 1)) + "\"><title>Tovrak 分店狀態 " + day +
      "</title><style>" + kStyle + StateStyles() + "</style></head><body>\n";

  // The service.
  const auto item = [&](const char* title, const std::string& value, const char* cls = nullptr) {
    // `value` goes into the page as it stands, so every outside text is escaped before item() is
    // called; `cls` marks the value good or bad.
    html += std::string("<dt>") + title + "</dt><dd" +
            (cls ? std::string(" class=\"") + cls + "\"" : std::string()) + ">" + value + "</dd>";
  };
  html += "<h1>Tovrak 轉檔服務</h1><section id=\"service\"><dl class=\"service\">";
  item("服務", s.running ? "執行中" : "暫停", s.running ? "good" : "bad");
  item("租約", LeaseText(s.lease), s.lease == LeaseState::Unknown ? "bad" : nullptr);
  item("上次檢查", s.lastPass.empty()
                       ? std::string("尚無")
                       : HtmlEscape(s.lastPass) + (s.passRunning ? " (檢查中)" : ""));
  item("資料庫",
       s.databaseUp
           ? std::string("可連線")
           : "無法連線" +
                 (s.databaseProblem.empty() ? std::string() : ": " + HtmlEscape(s.databaseProblem)),
       s.databaseUp ? "good" : "bad");
  // The directory row appears only when the directory is missing.
  if (s.orderDirMissing) item("接收目錄", "不存在: " + HtmlEscape(s.orderDir), "bad");
  item("待轉檔案", std::to_string(s.filesWaiting));
  item("版本", HtmlEscape(s.version));
  html += "</dl></section>\n";

  // The board.
  html += "<section id=\"board\"><h2>分店狀態 " + day + "</h2>";
  // An unreadable board shows its error instead of the summary, the table and the chart.
  if (!read.board) {
    html += "<p class=\"error\">無法讀取分店狀態: " + HtmlEscape(read.error) + "</p>";
  } else {
    const StoreBoard& board = *read.board;
    const BoardSummary summary = Summarize(board);
    html += "<ul class=\"summary\">";
    for (size_t i = 0; i < kBoardStates.size(); ++i)
      html += std::string("<li class=\"st-") + StateKey(kBoardStates[i]) + "\">" +
              StateText(kBoardStates[i]) + " " + std::to_string(summary.counts[i]) + "</li>";
    html += "</ul><div class=\"scroll\"><table class=\"board\"><thead><tr>";
    for (const char* title : kBoardTitles) html += std::string("<th>") + title + "</th>";
    html += std::string("<th>") + kDueTitle + "</th></tr></thead><tbody>";
    std::vector<BoardStoreRow> rows = board.rows;
    SortByTrouble(rows);
    for (const BoardStoreRow& r : rows) {
      const BoardState state = StateOf(r);
      // The window's cells for the row; cell 1 is the state, and only it gets the state's colour
      // class.
      const auto cells = BoardCells(r, board.day);
      html += std::string("<tr class=\"row-") + StateKey(state) + "\">";
      for (size_t c = 0; c < cells.size(); ++c)
        html += c == 1 ? std::string("<td class=\"state st-") + StateKey(state) + "\">" +
                             HtmlEscape(cells[c]) + "</td>"
                       : "<td>" + HtmlEscape(cells[c]) + "</td>";
      // The extra due column, shortened to "HH:MM" for the board's own day.
      html += "<td>" + HtmlEscape(DueText(r.orderDue, board.day)) + "</td></tr>";
    }
    html += "</tbody></table></div>";
    html += "<h2>每小時轉入檔案數</h2>" + HourChartSvg(board.hours) +
            "<p class=\"legend\"><span class=\"bar\">■</span> 今日　<span "
            "class=\"weekago\">┅</span> 上週同日</p>";
  }
  html += "</section>\n";

  // The activity, newest first, its repeats folded.
  html += "<section id=\"activity\"><h2>系統狀態</h2><ol class=\"activity\">";
  // Folded oldest first as the window folds it, then walked backwards so the newest line comes
  // first; a repeat suffix appears only when there were repeats.
  const std::vector<FoldedLine> lines = FoldedActivity(s.activity);
  for (auto a = lines.rbegin(); a != lines.rend(); ++a) {
    const ActivityLine& l = a->line;
    html += std::string("<li") +
            (l.failure ? " class=\"failure\"><span class=\"mark\">✖ 失敗</span> " : ">") +
            HtmlEscape(l.time) + " " + HtmlEscape(l.type) + " " + HtmlEscape(l.message) +
            (a->repeats ? HtmlEscape(RepeatSuffix(a->repeats, l.time, a->lastTime)) : "") + "</li>";
  }
  html += "</ol></section>\n";

  // When the board was read and when the snapshot was published, both escaped.
  html += "<footer>讀取時間 " + HtmlEscape(read.readAt) + " · 狀態發布 " +
          HtmlEscape(s.publishedAt) + "</footer></body></html>\n";
  return html;
}

}  // namespace tovrak
