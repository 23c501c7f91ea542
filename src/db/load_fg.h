// Loading a query result into a grid used as an in-memory table.
#pragma once

#include <string>

#include "base/grid.h"

namespace tovrak {
class Connection;
}

namespace tovrak {

// Runs `sql` on `conn` (borrowed; null is an error) and appends one grid row per result row (row
// data 9), one cell per column: dates through DBDateDisp except the columns FileDate and UpdDate
// (date and time), NULL as empty text. Without `append` the data rows are removed first. True when
// at least one row was loaded. An error is reported with ReportError under "LoadFG" CR LF "pvSQL:"
// + sql; rows added before it stay.
bool LoadFG(Connection* conn, Grid& grid, std::string sql, bool append = false);

}  // namespace tovrak
