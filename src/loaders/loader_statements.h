// The statement texts of the file loaders (daily data, store menu,
// customer file) that do not come from the file's own lines, built for the
// dialect of the connection that runs them. The names a file gives (tables,
// columns) go quoted for the server (`sqlServer`, QuoteName), so that a name
// that is also a keyword (order, desc) names its table or column like any
// other. In one place so that the texts a SQL Server would receive can be
// checked where none runs.
#pragma once

#include <string>
#include <vector>

#include "db/sql_dialect.h"

namespace tovrak {

// A daily data file's table loses the rows of `storeID` and `bizDate`
// (VCARDLOG by TxnDate and TxnDept, every other table by storeid and opdate).
std::string DailyDelete(const SqlDialect& dialect, bool sqlServer, const std::string& table,
                        const std::string& storeID, const std::string& bizDate);
// The query that reads the types of `columns` (plain names) in `table`,
// returning no rows.
std::string ColumnTypesProbe(bool sqlServer, const std::string& table,
                             const std::vector<std::string>& columns);
// A store menu table emptied before it is filled again.
std::string EmptyTable(bool sqlServer, const std::string& table);

inline constexpr char kEmptyCust[] = "Delete from Cust ";
// One customer row: `names` the plain column names of the file's first
// line (quotes stripped), followed by filedate; `literals` the line's values
// as SQL literals; the server's time goes into filedate.
std::string CustInsert(const SqlDialect& dialect, bool sqlServer,
                       const std::vector<std::string>& names,
                       const std::vector<std::string>& literals);

}  // namespace tovrak
