#include "cycle/service_working.h"

#include <filesystem>

#include "base/app_info.h"
#include "base/clock.h"
#include "base/date_format.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "cycle/file_scan.h"
#include "base/publish.h"
#include "db/hq_connection.h"
#include "db/params.h"
#include "orders/store_connections.h"
#include "shell/main_model.h"
#include "shell/user_store.h"

namespace tovrak {

std::string FileKind(const std::string& name) {
  const std::string u = UCase(name);
  if (u.starts_with("CUST")) return "CUST";
  if (u.starts_with("PO")) return "PO";
  if (u.starts_with("PT")) return "PT";
  if (u.starts_with("SE")) return "SE";
  if (u.starts_with("PC")) return "PC";
  if (u.starts_with("TC")) return "TC";
  if (u.starts_with("STOREMENU")) return "STOREMENU";
  return "";
}

namespace {

// The FTP download directory of the stores, created when missing; empty
// when there is no FTP root or it cannot be made.
std::string FtpUpdateDir(const MainModel& model) {
  if (Trim(model.settings.FTPRoot).empty()) return {};
  std::string dir = AddPathSep(model.settings.FTPRoot, kPathSep) + "Update";
  if (!DirExists(dir)) {
    std::error_code ec;
    std::filesystem::create_directory(dir, ec);
    if (ec) return {};
  }
  return AddPathSep(dir, kPathSep);
}

// The headquarters database answers a query that returns no rows.
bool DatabaseAnswers() {
  if (!gCNT) return false;
  try {
    gCNT->Execute(std::string("select * from xxcode ") + " where 1 <> 1 ");
    return true;
  } catch (...) {
    return false;
  }
}

// Hands one file to the handling of its kind; false when it leaves no entry.
bool HandleFile(MainModel& model, PassVars& pass, const KindHandlers& h) {
  const std::string kind = FileKind(pass.name);
  if (kind == "CUST") h.cust(model, pass);
  else if (kind == "PO") h.po(model, pass);
  else if (kind == "PT") h.pt(model, pass);
  else if (kind == "SE") h.se(model, pass);
  else if (kind == "PC" || kind == "TC") HandlePublishFile(model, pass);
  else if (kind == "STOREMENU") return h.storeMenu(model, pass);
  else return false;  // the listing lets no other name through
  return true;
}

}  // namespace

void HandlePublishFile(MainModel& model, PassVars& pass) {
  if (pass.ftpUpdateDir.empty()) {
    pass.message = "FTP目錄未設定或設定錯誤,檔名:" + pass.name;
    return;
  }
  const std::string source = AddPathSep(model.settings.OrderDir, kPathSep) + pass.name;
  const std::string target = pass.ftpUpdateDir + pass.name;
  // A store may be downloading the previous copy: the new one appears whole.
  ErrorInfo err;
  if (!PublishCopy(source, target, &err)) throw Error(err.number, err.description);
  pass.message = (FileKind(pass.name) == "PC" ? "將變價檔移至FTP下載目錄中,檔名"
                                              : "將類別更新檔移至FTP下載目錄中,檔名") +
                 target;
}

void ServiceWorking(MainModel& model, const KindHandlers& handlers) {
  try {
    model.CycleBusy = true;
    PassVars pass;
    model.Timer1 = {0, false};
    model.txtCheckTime = FormatDate(GetClock().Now(), "YYYY/MM/DD HH:mm:SS");
    ListDirDDfiles(model.settings.OrderDir, model.fgFileList);
    CheckFile(model);

    if (model.fgFileList.Rows() > 0) {
      pass.ftpUpdateDir = FtpUpdateDir(model);
      if (!DatabaseAnswers() && !ConnectServer(model)) {
        WriteLog("重新連線資料庫失敗( in ServiceWorking)");
        model.Timer1 = {1000, true};
        model.CycleBusy = false;
        return;
      }
      // Orders of one store share its database connection for this pass.
      StoreConnectionCache storeConnections;
      const int count = model.fgFileList.Rows();
      for (int row = 0; row < count; ++row) {
        pass.name = model.fgFileList.TextMatrix(row, 0);
        model.txtImportFile = GetFileNameNoExt(pass.name);
        if (!HandleFile(model, pass, handlers)) continue;
        if (!pass.message.empty()) {
          model.WriteFGLog("資料轉入", pass.message);
          WriteAPLog(App().exeName, "資料轉入", pass.message, pass.storeID);
        }
      }
      model.fgFileList.SetRows(0);
      model.txtImportFile.clear();
    }

    model.txtLastCheckTime = model.txtCheckTime;
    SaveSetting("Vastrel", App().exeName, "LastCheckTime", model.txtLastCheckTime);
    model.txtCheckTime.clear();
  } catch (...) {
    LogError("fmAutoSend_ServiceWorking", CurrentError());
  }
  model.Timer1 = {1000, true};
  model.CycleBusy = false;
}

}  // namespace tovrak
