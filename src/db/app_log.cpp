/*
 * Builds and runs the insert of one xxAPLOG row. APLogStatement assembles the statement text,
 * quoting each value through QuotCleanStr and taking the row's time from the dialect's now
 * expression. WriteAPLog and WriteAPLogUser check the connection, build that text and run it
 * through RunGuarded. They catch every error and log it under kWriteAPLogLabel, so neither lets an
 * exception out to its caller.
 */
#include "db/app_log.h"

#include "base/errors.h"
#include "base/global_settings.h"
#include "base/logs.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/error_labels.h"
#include "db/guarded.h"

namespace tovrak {

std::string APLogStatement(const SqlDialect& dialect, std::string_view user,
                           std::string_view progID, std::string_view actionID,
                           std::string_view logMsg, std::optional<std::string_view> remark) {
  std::string sql = std::string("INSERT INTO xxAPLOG ( ") + " UserID, " + " LoginWS, " +
                    " ProgID, " + " ActionID, " + " LogMsg, ";
  // Remark is added here and again at its value below under the same test, so the column list and
  // the value list always have the same length.
  if (remark) sql += " Remark, ";
  // FileDate gets no quoted value: it takes dialect.now, so the server's clock stamps the row.
  sql += std::string(" FileDate ") + " ) VALUES ( ";
  sql += QuotCleanStr(user) + ", ";
  sql += QuotCleanStr(GlobalSettings.ComputerName) + ", ";
  sql += QuotCleanStr(progID) + ", ";
  sql += QuotCleanStr(actionID) + ", ";
  sql += QuotCleanStr(logMsg) + ", ";
  if (remark) sql += QuotCleanStr(*remark) + ", ";
  sql += dialect.now + ") ";
  return sql;
}

namespace {

// Turns a null connection into a thrown NoObject, which the callers' catch logs like any other
// failure of the insert.
Connection& Require(Connection* hq) {
  if (!hq) throw NoObject();
  return *hq;
}
}  // namespace

void WriteAPLog(Connection* hq, std::string_view progID, std::string_view actionID,
                std::string_view logMsg, std::optional<std::string_view> remark) {
  try {
    Connection& conn = Require(hq);
    const std::string sql =
        APLogStatement(conn.Dialect(), GlobalSettings.UserID, progID, actionID, logMsg, remark);
    RunGuarded(conn, "tovrak_aplog", [&] { conn.Execute(sql); });
  } catch (...) {
    LogError(kWriteAPLogLabel, CurrentError());
  }
}

void WriteAPLogUser(Connection* hq, std::string_view progID, std::string_view actionID,
                    std::string_view logMsg, std::optional<std::string_view> remark,
                    std::optional<std::string_view> userID) {
  try {
    // Only a missing userID falls back to GlobalSettings.UserID; a given but empty one is written
    // as it is.
    const std::string user(userID ? *userID : std::string_view(GlobalSettings.UserID));
    Connection& conn = Require(hq);
    const std::string sql = APLogStatement(conn.Dialect(), user, progID, actionID, logMsg, remark);
    RunGuarded(conn, "tovrak_aplog", [&] { conn.Execute(sql); });
  } catch (...) {
    LogError(kWriteAPLogLabel, CurrentError());
  }
  // Left out for a null hq, which was already logged as an error above.
  if (hq) SetDBType(hq);
}

}  // namespace tovrak
