#include "db/hq_connection.h"

#include "base/errors.h"
#include "base/logs.h"
#include "base/sql_globals.h"
#include "base/text.h"
#include "db/connection_string.h"
#include "db/dialect.h"
#include "db/load_fg.h"
#include "shell/main_model.h"

namespace tovrak {

std::unique_ptr<Connection> gCNT;

std::optional<std::string> ServerConnectionString(const MainModel& model, const std::string& database) {
  const std::string host = UCase(model.settings.DataSource);
  if (model.settings.DBProvider != "SQL" && model.settings.DBProvider != "POSTGRES") return std::nullopt;
  if (!IsPlainAttributeValue(host) || host.find(',') != std::string::npos)
    throw Error(8001, "主機名稱不可含有 ; = { } 或引號: " + host);
  if (!IsPlainAttributeValue(database)) throw Error(8001, "資料庫名稱不可含有 ; = { } 或引號: " + database);
  if (!IsPlainAttributeValue(model.settings.DBUser)) throw Error(8001, "登入帳號不可含有 ; = { } 或引號");
  const int port = model.settings.DBPortNumber();
  if (model.settings.DBProvider == "SQL") {
    // SQL Server's own form for another port: "data source=host,port".
    const std::string source = port == 1433 ? host : host + "," + std::to_string(port);
    return "Provider=SQLOLEDB;data source=" + source + ";initial catalog=" + database +
           ";User ID=" + model.settings.DBUser + ";Password=" + OleDbQuote(model.settings.DBPassword) + ";";
  }
  return "DRIVER={PostgreSQL Unicode};DATABASE=" + database + ";SERVER=" + host +
         ";PORT=" + std::to_string(port) + ";UID=" + model.settings.DBUser +
         ";PWD=" + OdbcQuote(model.settings.DBPassword) + ";";
}

bool ConnectADO(const std::string& connStr, std::unique_ptr<Connection>& conn,
                const std::string& sqlDriver) {
  try {
    conn = std::make_unique<Connection>();
    conn->ConnectionTimeout = 10;
    conn->CommandTimeout = 0;
    conn->SetConnectionString(connStr);
    conn->SetOdbcDriver(sqlDriver);
    conn->Open();
    return true;
  } catch (...) {
    LogError("ConnectADO", CurrentError());
    return false;
  }
}

bool ConnectServer(MainModel& model) {
  try {
    if (gCNT && gCNT->State() == adStateOpen) gCNT->Close();
    std::optional<std::string> connStr;
    try {
      connStr = HQConnectionString(model);
    } catch (...) {
      // A host that would change the connection string fails like an open.
      gCNT = std::make_unique<Connection>();
      LogError("ConnectADO", CurrentError());
      model.WriteFGLog("連線", "連線POS主機資料庫失敗!");
      return false;
    }
    if (!connStr) return false;
    if (!ConnectADO(*connStr, gCNT, model.settings.SQLDriver)) {
      model.WriteFGLog("連線", "連線POS主機資料庫失敗!");
      return false;
    }
    SetDBType(gCNT.get());
    model.fgFactory.Reset(2, 1);
    model.fgFactory.SetFormatString("代號|工廠別");
    gSQL = std::string("Select Code ,Dscp From xxCode ") + " Where CodeType = 'Factory' " + " Order by Code ";
    LoadFG(model.fgFactory, gSQL);  // an empty or failed list still counts as connected
    return true;
  } catch (...) {
    LogError("fmVadaZU_ConnectServer", CurrentError());
    return false;
  }
}

}  // namespace tovrak
