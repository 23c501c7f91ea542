#include "db/params.h"

#include "base/errors.h"
#include "base/logs.h"
#include "base/sql_globals.h"
#include "base/text.h"
#include "db/dialect.h"
#include "db/hq_connection.h"

namespace tovrak {

namespace {
Connection& HQ() {
  if (!gCNT) throw Error(91, "Object variable or With block variable not set");
  return *gCNT;
}
}  // namespace

bool getParamValue(std::string_view name, std::string& value) {
  try {
    gSQL = std::string("Select * ") + " from xxPARAM";
    if (gDBType == "PG_SQL")
      gSQL += " WHERE upper(ParamID) = " + QuotStr(UCase(name));
    else
      gSQL += " WHERE ParamID = " + QuotStr(name);
    Recordset rs = HQ().Execute(gSQL);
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

bool SetParamValue(std::string_view name, std::string_view value) {
  try {
    gSQL = std::string("Update xxPARAM ") + " Set ParamValue = " + QuotCleanStr(value) +
           " , UpdDate = " + gDBNow + " WHERE ParamID = " + QuotCleanStr(name);
    long affected = 0;
    HQ().Execute(gSQL, &affected);
    if (affected > 0) return true;
    gSQL = std::string("INSERT INTO xxPARAM (ParamID, ParamValue, FileDate) ") + " VALUES ( " +
           QuotStr(name) + " , " + QuotStr(value) + " , " + gDBNow + ")";
    HQ().Execute(gSQL, &affected);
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
    gSQL = "Select count(*) from " + std::string(table) + " Where 1 <> 1 ";
    const bool guarded = conn->InTransaction();
    const std::string sp = "tovrak_table_probe";
    if (guarded) conn->Savepoint(sp);
    try {
      conn->Execute(gSQL);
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
