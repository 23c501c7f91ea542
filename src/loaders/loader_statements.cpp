#include "loaders/loader_statements.h"

#include "base/text.h"
#include "db/dialect.h"
#include "db/server_text.h"

namespace tovrak {

std::string DailyDelete(const SqlDialect& dialect, bool sqlServer, const std::string& table,
                        const std::string& storeID, const std::string& bizDate) {
  const std::string name = QuoteName(sqlServer, table);
  if (UCase(table) == "VCARDLOG")
    return "delete from " + name + " WHERE TxnDate = " + QuotDate(bizDate, dialect) +
           "   AND TxnDept = " + QuotStr(storeID);
  return "delete from " + name + " where storeid = " + QuotStr(storeID) +
         " and opdate = " + QuotDate(bizDate, dialect);
}

std::string ColumnTypesProbe(bool sqlServer, const std::string& table,
                             const std::vector<std::string>& columns) {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i)
    sql += (i ? "," : "") + QuoteName(sqlServer, columns[i]);
  return sql + " FROM " + QuoteName(sqlServer, table) + " WHERE 1 <> 1";
}

std::string EmptyTable(bool sqlServer, const std::string& table) {
  return "Delete from " + QuoteName(sqlServer, table);
}

std::string CustInsert(const SqlDialect& dialect, bool sqlServer,
                       const std::vector<std::string>& names,
                       const std::vector<std::string>& literals) {
  std::string columns;
  for (const std::string& n : names) columns += QuoteName(sqlServer, n) + ",";
  columns += "filedate";
  std::string values;
  for (const std::string& v : literals) values += v + ",";
  values += dialect.now;
  return "INSERT INTO Cust  ( " + columns + " )  Values ( " + values + " ) ";
}

}  // namespace tovrak
