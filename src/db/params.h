// Named parameters of the headquarters database (table xxPARAM), the
// application log (table xxAPLOG) and the table test. All run on gCNT,
// except DBTableExists, which takes its connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrak {

class Connection;

// Reads parameter `name` (PostgreSQL: without regard to case). `value` is
// set only when a row is found (NULL as empty text). True when a row exists
// and its value is not empty. A database error is logged ("getParamValue").
bool getParamValue(std::string_view name, std::string& value);

// Updates the row of `name` (exact name), or inserts it when none was
// updated. True when a row was written; an error goes to ReportError
// ("SetParamValue") and gives False.
bool SetParamValue(std::string_view name, std::string_view value);

// Appends one xxAPLOG row with the user and computer of GlobalSettings;
// the Remark column only when `remark` is given. Errors are logged
// ("WriteAPLog") and otherwise ignored. gSQL is left as it was.
void WriteAPLog(std::string_view progID, std::string_view actionID, std::string_view logMsg,
                std::optional<std::string_view> remark = std::nullopt);

// The insert statement of one application-log row in the current dialect.
std::string APLogStatement(std::string_view user, std::string_view progID, std::string_view actionID,
                           std::string_view logMsg, std::optional<std::string_view> remark);

// As WriteAPLog, with `userID` (when given) in the UserID column; ends by
// setting the dialect from gCNT again, also after an error.
void WriteAPLogUser(std::string_view progID, std::string_view actionID, std::string_view logMsg,
                    std::optional<std::string_view> remark = std::nullopt,
                    std::optional<std::string_view> userID = std::nullopt);

// True when `table` can be queried on `conn`. Only plain identifiers are
// probed; any other name, a missing or closed connection and every error
// count as a missing table. Overwrites gSQL when it probes. Inside a
// transaction the probe runs in a savepoint, so a missing table does not
// spoil the transaction.
bool DBTableExists(Connection* conn, std::string_view table);

}  // namespace tovrak
