// Named parameters of the headquarters database (table xxPARAM), the
// application log (table xxAPLOG) and the table test. `hq` is the
// headquarters connection (borrowed; null counts as an error of the call).
#pragma once

#include <optional>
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

// Appends one xxAPLOG row with the user and computer of GlobalSettings;
// the Remark column only when `remark` is given. Errors are logged
// ("WriteAPLog") and otherwise ignored.
void WriteAPLog(Connection* hq, std::string_view progID, std::string_view actionID,
                std::string_view logMsg, std::optional<std::string_view> remark = std::nullopt);

// The insert statement of one application-log row in `dialect`.
std::string APLogStatement(const SqlDialect& dialect, std::string_view user,
                           std::string_view progID, std::string_view actionID,
                           std::string_view logMsg, std::optional<std::string_view> remark);

// The statements of getParamValue, of SetParamValue (the update, then the
// insert) and of DBTableExists, in `dialect`; the probe's table name is
// quoted for the server (QuoteName), so a table named by a keyword is found.
std::string ParamQuery(const SqlDialect& dialect, std::string_view name);
std::string ParamUpdate(const SqlDialect& dialect, std::string_view name, std::string_view value);
std::string ParamInsert(const SqlDialect& dialect, std::string_view name, std::string_view value);
std::string TableProbe(bool sqlServer, std::string_view table);

// As WriteAPLog, with `userID` (when given) in the UserID column; ends by
// setting the dialect of `hq` again, also after an error.
void WriteAPLogUser(Connection* hq, std::string_view progID, std::string_view actionID,
                    std::string_view logMsg, std::optional<std::string_view> remark = std::nullopt,
                    std::optional<std::string_view> userID = std::nullopt);

// True when `table` can be queried on `conn`. Only plain identifiers are
// probed (a keyword too: the name goes quoted); any other name, a missing or closed connection and
// every error count as a missing table. Inside a transaction the probe runs in a savepoint, so a
// missing table does not spoil the transaction.
bool DBTableExists(Connection* conn, std::string_view table);

}  // namespace tovrak
