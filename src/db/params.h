// Named parameters of the headquarters database (table xxPARAM) and the
// table test. `hq` is the headquarters connection (borrowed; null counts
// as an error of the call).
#pragma once

#include <string>
#include <string_view>

#include "db/sql_dialect.h"

namespace tovrak {

class Connection;

// Reads parameter `name` (PostgreSQL: without regard to case). `value` is
// set only when a row is found (NULL as empty text). True when a row exists
// and its value is not empty. A database error is logged ("getParamValue").
bool getParamValue(Connection* hq, std::string_view name, std::string& value);

// Updates the row of `name` (exact name), or inserts it when none was
// updated. True when a row was written; an error goes to ReportError
// ("SetParamValue") and gives False.
bool SetParamValue(Connection* hq, std::string_view name, std::string_view value);

// The statements of getParamValue, of SetParamValue (the update, then the
// insert) and of DBTableExists, in `dialect`; the probe's table name is
// quoted for the server (QuoteName), so a table named by a keyword is found.
std::string ParamQuery(const SqlDialect& dialect, std::string_view name);
std::string ParamUpdate(const SqlDialect& dialect, std::string_view name, std::string_view value);
std::string ParamInsert(const SqlDialect& dialect, std::string_view name, std::string_view value);
std::string TableProbe(bool sqlServer, std::string_view table);

// True when `table` can be queried on `conn`. Only plain identifiers are
// probed (a keyword too: the name goes quoted); any other name, a missing or closed connection and
// every error count as a missing table. Inside a transaction the probe runs in a savepoint, so a
// missing table does not spoil the transaction.
bool DBTableExists(Connection* conn, std::string_view table);

}  // namespace tovrak
