/*
 * Builds the statement texts the loaders run, with names quoted for the server by QuoteName and
 * values written in the connection's dialect by QuotStr and QuotDate.
 */
#include "loaders/loader_statements.h"

#include "base/text.h"
#include "db/dialect.h"
#include "db/server_text.h"

namespace tovrak {

std::string DailyDelete(const SqlDialect& dialect, bool sqlServer, const std::string& table,
                        const std::string& storeID, const std::string& bizDate) {
  const std::string name = QuoteName(sqlServer, table);
  // The table name is compared upper-cased, so any spelling of VCARDLOG takes its own key columns
  // instead of storeid and opdate.
  if (UCase(table) == "VCARDLOG")
    return "delete from " + name + " WHERE TxnDate = " + QuotDate(bizDate, dialect) +
           "   AND TxnDept = " + QuotStr(storeID);
  return "delete from " + name + " where storeid = " + QuotStr(storeID) +
         " and opdate = " + QuotDate(bizDate, dialect);
}

std::string ColumnTypesProbe(bool sqlServer, const std::string& table,
                             const std::vector<std::string>& columns) {
  // The condition is never true, so the server returns the columns and their types but no rows.
  return "SELECT " + QuoteNameList(sqlServer, columns) + " FROM " + QuoteName(sqlServer, table) +
         " WHERE 1 <> 1";
}

std::string EmptyTable(bool sqlServer, const std::string& table) {
  return "Delete from " + QuoteName(sqlServer, table);
}

std::string CustInsert(const SqlDialect& dialect, bool sqlServer,
                       const std::vector<std::string>& names,
                       const std::vector<std::string>& literals) {
  // With no names the statement fills only filedate, and its values are then just dialect.now.
  const std::string columns =
      names.empty() ? "filedate" : QuoteNameList(sqlServer, names) + ",filedate";
  std::string values;
  // Each literal is followed by a comma and dialect.now closes the list, so literals must match
  // names one for one: "1" and "'A'" give "1,'A'," followed by the server's time.
  for (const std::string& v : literals) values += v + ",";
  values += dialect.now;
  return "INSERT INTO Cust  ( " + columns + " )  Values ( " + values + " ) ";
}

}  // namespace tovrak
