#include "base/errors.h"
#include "base/global_settings.h"
#include "base/logs.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "db/params.h"

namespace tovrak {

// Built in its own text so that the caller's gSQL survives.
std::string APLogStatement(std::string_view user, std::string_view progID, std::string_view actionID,
                        std::string_view logMsg, std::optional<std::string_view> remark) {
  std::string sql = std::string("INSERT INTO xxAPLOG ( ") + " UserID, " + " LoginWS, " + " ProgID, " +
                    " ActionID, " + " LogMsg, ";
  if (remark) sql += " Remark, ";
  sql += std::string(" FileDate ") + " ) VALUES ( ";
  sql += QuotCleanStr(user) + ", ";
  sql += QuotCleanStr(GlobalSettings.ComputerName) + ", ";
  sql += QuotCleanStr(progID) + ", ";
  sql += QuotCleanStr(actionID) + ", ";
  sql += QuotCleanStr(logMsg) + ", ";
  if (remark) sql += QuotCleanStr(*remark) + ", ";
  sql += gDBNow + ") ";
  return sql;
}

namespace {

void ExecuteOnHQ(const std::string& sql) {
  if (!gCNT) throw Error(91, "Object variable or With block variable not set");
  gCNT->Execute(sql);
}
}  // namespace

void WriteAPLog(std::string_view progID, std::string_view actionID, std::string_view logMsg,
                std::optional<std::string_view> remark) {
  try {
    ExecuteOnHQ(APLogStatement(GlobalSettings.UserID, progID, actionID, logMsg, remark));
  } catch (...) {
    LogError("WriteAPLog", CurrentError());
  }
}

void WriteAPLogUser(std::string_view progID, std::string_view actionID, std::string_view logMsg,
                    std::optional<std::string_view> remark, std::optional<std::string_view> userID) {
  try {
    const std::string user(userID ? *userID : std::string_view(GlobalSettings.UserID));
    ExecuteOnHQ(APLogStatement(user, progID, actionID, logMsg, remark));
  } catch (...) {
    LogError("WriteAPLog", CurrentError());
  }
  if (gCNT) SetDBType(gCNT.get());
}

}  // namespace tovrak
