// The headquarters connection gCNT, the connection-string templates of the
// headquarters and store databases, and the routines that open them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "db/connection.h"

namespace tovrak {

class MainModel;

// The headquarters connection: empty until the first ConnectServer reaches
// its open step, then replaced by every later one. Owned here for the life
// of the program; other routines borrow it.
extern std::unique_ptr<Connection> gCNT;

// The connection string of database `database` on the server of the
// settings (host upper-cased, port, login): nullopt when the provider
// setting is neither "SQL" nor "POSTGRES". Throws Error when the host, the
// database name (a store's CompNo) or the user would add attributes to the
// string; the password is quoted, never refused.
std::optional<std::string> ServerConnectionString(const MainModel& model, const std::string& database);
// The headquarters database "ZHQ".
inline std::optional<std::string> HQConnectionString(const MainModel& model) {
  return ServerConnectionString(model, "ZHQ");
}

// Puts a new connection into `conn` (in every case) and opens it with
// `connStr` (10 s to connect, no statement limit). False after logging the
// error under "ConnectADO". `sqlDriver` is the ODBC driver for SQL Server.
bool ConnectADO(const std::string& connStr, std::unique_ptr<Connection>& conn,
                const std::string& sqlDriver = "FreeTDS");

// Closes gCNT when open, opens the headquarters database of the settings,
// sets the dialect and reloads model.fgFactory. False for an unknown
// provider (silently) or a failed open ("連線" line in the activity log).
bool ConnectServer(MainModel& model);

}  // namespace tovrak
