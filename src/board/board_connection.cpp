/*
 * Opens the board's own headquarters connection from the settings, as the service does, but caps
 * each statement at kBoardSeconds.
 */
#include "board/board_connection.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/settings.h"
#include "db/connection.h"
#include "db/hq_connection.h"

namespace tovrak {

std::unique_ptr<Connection> OpenBoardConnection(const Settings& settings, bool letEventsRun) {
  const std::optional<std::string> connStr = HQConnectionString(settings);
  // When the provider yields no connection string, this throws error 3706.
  if (!connStr) throw Error(3706, "Provider cannot be found: " + settings.DBProvider);
  const int setting = settings.DBCommandTimeoutSeconds();
  auto conn = std::make_unique<Connection>();
  conn->LetsEventsRun = letEventsRun;
  conn->ConnectionTimeout = 10;
  // For example, a setting of 120 gives 30, 10 gives 10, and 0 (no limit) gives 30, so a board
  // statement is never unbounded.
  conn->CommandTimeout = setting > 0 ? std::min(setting, kBoardSeconds) : kBoardSeconds;
  conn->SetConnectionString(*connStr);
  conn->SetOdbcDriver(settings.SQLDriver);
  conn->Open();  // the dialect follows the provider
  return conn;
}

}  // namespace tovrak
