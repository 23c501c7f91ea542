// The connection-string templates of the headquarters and store databases,
// and the routines that open them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/settings.h"
#include "db/connection.h"

namespace tovrak {

class ActivityLog;
class Headquarters;

// The connection string of database `database` on the server of the
// settings (host upper-cased, port, login): nullopt when the provider
// setting is neither "SQL" nor "POSTGRES". Throws Error when the host, the
// database name (a store's CompNo) or the user would add attributes to the
// string; the password is quoted, never refused.
std::optional<std::string> ServerConnectionString(const Settings& settings,
                                                  const std::string& database);
// The headquarters database "ZHQ".
inline std::optional<std::string> HQConnectionString(const Settings& settings) {
  return ServerConnectionString(settings, "ZHQ");
}

// Puts a new connection into `conn` (in every case) and opens it with
// `connStr` (10 s to connect; `commandTimeout` seconds per statement, the
// setting DBCommandTimeout, 0 for no limit). False after logging the error
// under "ConnectADO", and then `reason` (when given) holds the error's
// description. `sqlDriver` is the ODBC driver for SQL Server.
bool ConnectADO(const std::string& connStr, std::unique_ptr<Connection>& conn,
                const std::string& sqlDriver,
                int commandTimeout = Settings().DBCommandTimeoutSeconds(),
                std::string* reason = nullptr);

// The factory list's query (code and name, ordered by code).
inline constexpr char kFactoryListQuery[] =
    "Select Code ,Dscp From xxCode  Where CodeType = 'Factory'  Order by Code ";

// Closes hq's connection when open, opens the headquarters database of the
// settings into it, sets the dialect and reloads hq.factories. False for an
// unknown provider (silently) or a failed open ("連線" line in `activity`);
// after a failed open `failure` (when given) says what failed (ConnectFailureText).
bool ConnectServer(Headquarters& hq, const Settings& settings, ActivityLog& activity,
                   std::string* failure = nullptr);

// What an operator needs to know of a failed open of `database`: host, port,
// database and the server's `reason`, on one line. The password never
// appears, not even where the server's reason repeats it.
std::string ConnectFailureText(const Settings& settings, const std::string& database,
                               const std::string& reason);

}  // namespace tovrak
