// The statement texts of the file loaders (daily data, store menu,
// customer file) that do not come from the file's own lines, built for the
// dialect of the connection that runs them. In one place so that the texts
// a SQL Server would receive can be checked where none runs.
#pragma once

#include <string>
#include <vector>

#include "db/sql_dialect.h"

namespace tovrak {

// A daily data file's table loses the rows of `storeID` and `bizDate`
// (VCARDLOG by TxnDate and TxnDept, every other table by storeid and opdate).
std::string DailyDelete(const SqlDialect& dialect, const std::string& table,
                        const std::string& storeID, const std::string& bizDate);
// The query that reads the types of `columnList` in `table`, returning no rows.
std::string ColumnTypesProbe(const std::string& table, const std::string& columnList);
// A store menu table emptied before it is filled again.
std::string EmptyTable(const std::string& table);

inline constexpr char kEmptyCust[] = "Delete from Cust ";
// One customer row: `columns` as listed in the file's first line followed
// by "filedate", `literals` the line's values as SQL literals; the server's
// time goes into filedate.
std::string CustInsert(const SqlDialect& dialect, const std::string& columns,
                       const std::vector<std::string>& literals);

}  // namespace tovrak
