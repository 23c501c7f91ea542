// The status page, its JSON, the metrics and the health answer, made from a
// snapshot of the service and a board read on the status server's own
// connection. Pure text: no network, no database. Every value taken from
// the database, a file name or a setting is escaped for where it goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "board/store_board.h"
#include "service/status_snapshot.h"

namespace tovrak {

// A board as the status server read it for one day.
struct BoardRead {
  DateTime day;                     // the day asked for (time 00:00:00)
  std::optional<StoreBoard> board;  // empty when it could not be read
  std::string error;                // why not (never a password); empty when read
  std::string readAt;               // "YYYY/MM/DD HH:MM:SS"
};

std::string HtmlEscape(std::string_view text);
std::string JsonEscape(std::string_view text);  // the inside of a JSON string

// "/": the whole page (UTF-8, no external assets), reloading itself every
// `refreshSeconds`.
std::string StatusPageHtml(const StatusSnapshot& status, const BoardRead& board,
                           int refreshSeconds);
// "/api/board": the board of the day as JSON.
std::string BoardJson(const BoardRead& board);
// "/api/status": the service's state as JSON.
std::string StatusJson(const StatusSnapshot& status, long long nowMono);
// "/metrics": Prometheus text format 0.0.4; `today` gives the stores per state.
std::string MetricsText(const StatusSnapshot& status, const BoardRead& today, long long nowMono);

struct Health {
  bool ok = false;
  std::string reason;  // one line, Chinese, also when ok
};
// 200 when running (or standing by) with the database reachable, the
// incoming directory there, and a pass ended within 3 check intervals or
// running with no step longer than passStepLimitSeconds; 503 otherwise,
// with the first of these that fails as the reason.
Health HealthOf(const StatusSnapshot* status, long long nowMono);

}  // namespace tovrak
