/*
 * Reads and writes named settings in the xxPARAM table of the headquarters connection, and checks
 * whether a table exists. The Param* builders produce the SQL text for the connection's dialect,
 * and getParamValue and SetParamValue execute it. Both catch every error and return false, after
 * logging or reporting it. SetParamValue tries an update first and inserts only when no row
 * changed.
 */
#include "db/params.h"

#include "base/errors.h"
#include "base/logs.h"
#include "base/text.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/guarded.h"
#include "db/server_text.h"

namespace tovrak {

namespace {
Connection& Require(Connection* hq) {
  if (!hq) throw NoObject();
  return *hq;
}
}  // namespace

std::string ParamQuery(const SqlDialect& dialect, std::string_view name) {
  std::string sql = std::string("Select * ") + " from xxPARAM";
  // On PostgreSQL both sides are uppercased, so "abc" matches a row stored as "ABC"; other servers
  // compare the name as given.
  if (dialect.type == "PG_SQL")
    sql += " WHERE upper(ParamID) = " + QuotStr(UCase(name));
  else
    sql += " WHERE ParamID = " + QuotStr(name);
  return sql;
}

std::string ParamUpdate(const SqlDialect& dialect, std::string_view name, std::string_view value) {
  return std::string("Update xxPARAM ") + " Set ParamValue = " + QuotCleanStr(value) +
         " , UpdDate = " + dialect.now + " WHERE ParamID = " + QuotCleanStr(name);
}

std::string ParamInsert(const SqlDialect& dialect, std::string_view name, std::string_view value) {
  return std::string("INSERT INTO xxPARAM (ParamID, ParamValue, FileDate) ") + " VALUES ( " +
         QuotStr(name) + " , " + QuotStr(value) + " , " + dialect.now + ")";
}

std::string TableProbe(bool sqlServer, std::string_view table) {
  // The condition 1 <> 1 never holds, so no rows come back; only whether the statement succeeds
  // tells if the table exists.
  return "Select count(*) from " + QuoteName(sqlServer, table) + " Where 1 <> 1 ";
}

bool getParamValue(Connection* hq, std::string_view name, std::string& value) {
  try {
    Connection& conn = Require(hq);
    Recordset rs = conn.Execute(ParamQuery(conn.Dialect(), name));
    bool found = false;
    if (!rs.Eof()) {
      value = rs.Text("ParamValue");
      // An empty or NULL value still overwrites `value` but gives false.
      found = !value.empty();
    }
    rs.Close();
    return found;
  } catch (...) {
    LogError("getParamValue", CurrentError());
    return false;
  }
}

bool SetParamValue(Connection* hq, std::string_view name, std::string_view value) {
  try {
    Connection& conn = Require(hq);
    long affected = 0;
    conn.Execute(ParamUpdate(conn.Dialect(), name, value), &affected);
    // The insert runs only when the update changed no row.
    if (affected > 0) return true;
    conn.Execute(ParamInsert(conn.Dialect(), name, value), &affected);
    return affected > 0;
  } catch (...) {
    ReportError("SetParamValue", CurrentError());
    return false;
  }
}

bool DBTableExists(Connection* conn, std::string_view table) {
  try {
    if (!conn || conn->State() != adStateOpen) return false;
    // A name that is not a plain identifier is refused before any SQL is built.
    if (!IsPlainTableName(table)) return false;
    const std::string sql = TableProbe(conn->IsSqlServer(), table);
    return TryGuarded(*conn, "tovrak_table_probe", [&] { conn->Execute(sql); });
  } catch (...) {
    return false;
  }
}

}  // namespace tovrak
