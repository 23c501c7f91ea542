// The dialect globals of the headquarters connection and the shared
// statement buffer. They live in the base layer because start-up sets the
// date delimiter before any connection exists.
#pragma once

#include <string>

namespace tovrak {

extern std::string gDBType;       // "MS_SQL", "PG_SQL", "ORACLE", "ACCESS", "SQL_DB"
extern std::string gDBNow;        // "getDate()", "now()", "SYSDATE"
extern std::string gDBDateQuote;  // "'", "#" or "TO_DATE"
extern std::string gDBNewIDSQL;   // query returning the last identity as NewRNo
extern std::string gSQL;          // the statement being built; error texts quote it

}  // namespace tovrak
