#include "db/same_database.h"

#include <optional>
#include <string>

#include "base/text.h"
#include "db/connection.h"

namespace tovrak {

namespace {

// "server\ndatabase" of `conn`, or nothing when it cannot be asked.
std::optional<std::string> Identity(Connection& conn) {
  if (conn.State() != adStateOpen || conn.InTransaction()) return std::nullopt;
  auto ask = [&](const std::string& sql) -> std::optional<std::string> {
    try {
      Recordset rs = conn.Execute(sql);
      if (rs.Eof()) return std::nullopt;
      return rs.Text(0) + "\n" + rs.Text(1);
    } catch (const Error&) {
      return std::nullopt;
    }
  };
  if (conn.IsSqlServer()) {
    auto id = ask(kSqlServerIdentityQuery);
    if (id) *id = UCase(*id);
    return id;
  }
  // The cluster's identifier may be withheld from the login; its address
  // and port then stand for it (both sides reach the server the same way).
  if (auto id = ask("SELECT system_identifier::text, current_database() FROM pg_control_system()"))
    return id;
  return ask(
      "SELECT coalesce(host(inet_server_addr()), '') || ':' || "
      "coalesce(inet_server_port()::text, ''), current_database()");
}

}  // namespace

bool SameDatabase(Connection& a, Connection& b) {
  const auto ida = Identity(a);
  if (!ida) return false;
  const auto idb = Identity(b);
  return idb && *ida == *idb;
}

}  // namespace tovrak
