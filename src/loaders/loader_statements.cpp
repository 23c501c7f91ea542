#include "loaders/loader_statements.h"

#include "base/text.h"
#include "db/dialect.h"

namespace tovrak {

std::string DailyDelete(const SqlDialect& dialect, const std::string& table,
                        const std::string& storeID, const std::string& bizDate) {
  if (UCase(table) == "VCARDLOG")
    return "delete from " + table + " WHERE TxnDate = " + QuotDate(bizDate, dialect) +
           "   AND TxnDept = " + QuotStr(storeID);
  return "delete from " + table + " where storeid = " + QuotStr(storeID) +
         " and opdate = " + QuotDate(bizDate, dialect);
}

std::string ColumnTypesProbe(const std::string& table, const std::string& columnList) {
  return "SELECT " + columnList + " FROM " + table + " WHERE 1 <> 1";
}

std::string EmptyTable(const std::string& table) { return "Delete from " + table; }

std::string CustInsert(const SqlDialect& dialect, const std::string& columns,
                       const std::vector<std::string>& literals) {
  std::string values;
  for (const std::string& v : literals) values += v + ",";
  values += dialect.now;
  return "INSERT INTO Cust  ( " + columns + " )  Values ( " + values + " ) ";
}

}  // namespace tovrak
