// The SQL dialect of one connection: what its server calls "now", how a
// date literal is quoted, and how the last identity is read back.
#pragma once

#include <string>

namespace tovrak {

struct SqlDialect {
  std::string type;  // "MS_SQL", "PG_SQL", "ORACLE", "ACCESS", "SQL_DB"; empty before a connection
  std::string now;   // "getDate()", "now()", "SYSDATE"
  std::string dateQuote = "'";  // "'", "#" or "TO_DATE"
  std::string newIdSql;         // query returning the last identity as NewRNo
};

}  // namespace tovrak
