/*
 * Builds the headquarters or store connection string from the settings, opens connections, and
 * turns a failed open into a one-line message without the password. ConnectServer ties these
 * together: it closes the held connection, builds the string and opens it through ConnectADO, then
 * sets the dialect and reloads the factory list. Host, database and user are checked before they
 * are pasted into the string, while the password is quoted. ConnectFailureText scrubs the password
 * from whatever the server reported.
 */
#include "db/hq_connection.h"

#include "base/activity_log.h"
#include "base/errors.h"
#include "base/logs.h"
#include "base/settings.h"
#include "base/text.h"
#include "db/connection_string.h"
#include "db/dialect.h"
#include "db/error_labels.h"
#include "db/headquarters.h"
#include "db/load_fg.h"

namespace tovrak {

std::optional<std::string> ServerConnectionString(const Settings& settings,
                                                  const std::string& database) {
  const std::string host = UCase(settings.DataSource);
  // The provider is checked first, so an unknown provider returns nullopt before host or names are
  // examined.
  if (settings.DBProvider != "SQL" && settings.DBProvider != "POSTGRES") return std::nullopt;
  // A comma is refused as well, since the SQL Server form reads "host,port". The host is checked
  // after upper-casing.
  if (!IsPlainAttributeValue(host) || host.find(',') != std::string::npos)
    throw ConnectFailed("主機名稱不可含有 ; = { } 或引號: " + host);
  if (!IsPlainAttributeValue(database))
    throw ConnectFailed("資料庫名稱不可含有 ; = { } 或引號: " + database);
  if (!IsPlainAttributeValue(settings.DBUser))
    throw ConnectFailed("登入帳號不可含有 ; = { } 或引號");
  const int port = settings.DBPortNumber();
  if (settings.DBProvider == "SQL") {
    // SQL Server's own form for another port: "data source=host,port".
    const std::string source = port == 1433 ? host : host + "," + std::to_string(port);
    // A password such as a;b is written as "a;b" here and as {a;b} in the ODBC form below, so its
    // ';' cannot start a new attribute.
    return "Provider=SQLOLEDB;data source=" + source + ";initial catalog=" + database +
           ";User ID=" + settings.DBUser + ";Password=" + OleDbQuote(settings.DBPassword) + ";";
  }
  return "DRIVER={PostgreSQL Unicode};DATABASE=" + database + ";SERVER=" + host +
         ";PORT=" + std::to_string(port) + ";UID=" + settings.DBUser +
         ";PWD=" + OdbcQuote(settings.DBPassword) + ";";
}

bool ConnectADO(const std::string& connStr, std::unique_ptr<Connection>& conn,
                const std::string& sqlDriver, int commandTimeout, std::string* reason) {
  try {
    // The old connection is destroyed here, before any step can fail, so `conn` holds the new
    // object even after a failed open.
    conn = std::make_unique<Connection>();
    conn->ConnectionTimeout = 10;
    // A lock held by another program ends the statement with an error
    // instead of holding the service for good.
    conn->CommandTimeout = commandTimeout;
    conn->SetConnectionString(connStr);
    conn->SetOdbcDriver(sqlDriver);
    conn->Open();
    return true;
  } catch (...) {
    const ErrorInfo err = CurrentError();
    LogError(kConnectADOLabel, err);
    if (reason) *reason = err.description;
    return false;
  }
}

std::string ConnectFailureText(const Settings& settings, const std::string& database,
                               const std::string& reason) {
  // Removes standalone occurrences of the password that the server or driver may have echoed in
  // its reason.
  std::string why = ScrubSecret(reason, settings.DBPassword);
  // One line in the grid and on the terminal.
  for (char& c : why)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return "主機 " + UCase(settings.DataSource) + " 連接埠 " +
         std::to_string(settings.DBPortNumber()) + " 資料庫 " + database + ": " + Trim(why);
}

bool ConnectServer(Headquarters& hq, const Settings& settings, ActivityLog& activity,
                   std::string* failure) {
  try {
    std::unique_ptr<Connection>& conn = hq.slot();
    // Only an open connection is closed; the object itself is replaced later, by ConnectADO or by
    // the catch below.
    if (conn && conn->State() == adStateOpen) conn->Close();
    std::optional<std::string> connStr;
    try {
      // A throw here is a refused host, database or user from ServerConnectionString. The catch
      // fills the slot with a fresh unopened connection, as ConnectADO would, and reports it like
      // a failed open.
      connStr = HQConnectionString(settings);
    } catch (...) {
      // A host that would change the connection string fails like an open.
      conn = std::make_unique<Connection>();
      const ErrorInfo err = CurrentError();
      LogError(kConnectADOLabel, err);
      activity.Write("連線", "連線POS主機資料庫失敗!");
      if (failure) *failure = ConnectFailureText(settings, "ZHQ", err.description);
      return false;
    }
    // An unknown provider fails with no log line, no activity line and no failure text.
    if (!connStr) return false;
    std::string reason;
    if (!ConnectADO(*connStr, conn, settings.SQLDriver, settings.DBCommandTimeoutSeconds(),
                    &reason)) {
      activity.Write("連線", "連線POS主機資料庫失敗!");
      if (failure) *failure = ConnectFailureText(settings, "ZHQ", reason);
      return false;
    }
    // The dialect is set only after a successful open.
    SetDBType(conn.get());
    // The grid is emptied and reformatted before loading, so rows from an earlier connection do
    // not remain.
    hq.factories.Reset(2, 1);
    hq.factories.SetFormatString("代號|工廠別");
    LoadFG(conn.get(), hq.factories,
           kFactoryListQuery);  // an empty or failed list still counts as connected
    return true;
  } catch (...) {
    // Any other exception, e.g. from closing the old connection or setting the dialect, is logged
    // under this label and gives false.
    LogError("fmVadaZU_ConnectServer", CurrentError());
    return false;
  }
}

}  // namespace tovrak
