#include "db/params.h"

#include "base/errors.h"
#include "base/logs.h"
#include "base/text.h"
#include "db/connection.h"
#include "db/dialect.h"

namespace tovrak {

namespace {
Connection& Require(Connection* hq) {
  if (!hq) throw Error(91, "Object variable or With block variable not set");
  return *hq;
}
}  // namespace

bool getParamValue(Connection* hq, std::string_view name, std::string& value) {
  try {
    Connection& conn = Require(hq);
    std::string sql = std::string("Select * ") + " from xxPARAM";
    if (conn.Dialect().type == "PG_SQL")
      sql += " WHERE upper(ParamID) = " + QuotStr(UCase(name));
    else
      sql += " WHERE ParamID = " + QuotStr(name);
    Recordset rs = conn.Execute(sql);
    bool found = false;
    if (!rs.Eof()) {
      value = rs.Text("ParamValue");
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
    const std::string& now = conn.Dialect().now;
    long affected = 0;
    conn.Execute(std::string("Update xxPARAM ") + " Set ParamValue = " + QuotCleanStr(value) +
                     " , UpdDate = " + now + " WHERE ParamID = " + QuotCleanStr(name),
                 &affected);
    if (affected > 0) return true;
    conn.Execute(std::string("INSERT INTO xxPARAM (ParamID, ParamValue, FileDate) ") +
                     " VALUES ( " + QuotStr(name) + " , " + QuotStr(value) + " , " + now + ")",
                 &affected);
    return affected > 0;
  } catch (...) {
    ReportError("SetParamValue", CurrentError());
    return false;
  }
}

bool DBTableExists(Connection* conn, std::string_view table) {
  try {
    if (!conn || conn->State() != adStateOpen) return false;
    if (!IsPlainTableName(table)) return false;
    const std::string sql = "Select count(*) from " + std::string(table) + " Where 1 <> 1 ";
    const bool guarded = conn->InTransaction();
    const std::string sp = "tovrak_table_probe";
    if (guarded) conn->Savepoint(sp);
    try {
      conn->Execute(sql);
    } catch (...) {
      if (guarded) conn->RollbackToSavepoint(sp);
      return false;
    }
    if (guarded) conn->ReleaseSavepoint(sp);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace tovrak
