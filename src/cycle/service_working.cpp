#include "cycle/service_working.h"

#include "base/activity_kinds.h"
#include "base/app_info.h"
#include "base/clock.h"
#include "base/date_format.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/user_store.h"
#include "cycle/file_scan.h"
#include "db/app_log.h"
#include "db/hq_connection.h"
#include "db/service_lease.h"
#include "db/store_connections.h"

namespace tovrak {

FileKind FileKindOf(const std::string& name) {
  const std::string u = UCase(name);
  if (u.starts_with("CUST")) return FileKind::kCust;
  if (u.starts_with("PO")) return FileKind::kPO;
  if (u.starts_with("PT")) return FileKind::kPT;
  if (u.starts_with("SE")) return FileKind::kSE;
  if (u.starts_with("PC")) return FileKind::kPC;
  if (u.starts_with("TC")) return FileKind::kTC;
  if (u.starts_with("STOREMENU")) return FileKind::kStoreMenu;
  return FileKind::kNone;
}

const char* FileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::kCust:
      return "CUST";
    case FileKind::kPO:
      return "PO";
    case FileKind::kPT:
      return "PT";
    case FileKind::kSE:
      return "SE";
    case FileKind::kPC:
      return "PC";
    case FileKind::kTC:
      return "TC";
    case FileKind::kStoreMenu:
      return "STOREMENU";
    case FileKind::kNone:
      break;
  }
  return "";
}

void CountHandledFile(PassCounters& counts, FileKind kind, const std::string& message, long rows,
                      const std::string& now) {
  const char* outcome = "ok";
  if (message.empty() || message.starts_with("該檔案已轉過"))
    outcome = "skipped";
  else if (IsFailureLine(kActionImported, message))
    outcome = "failed";
  ++counts.files[{FileKindName(kind), outcome}];
  if (rows > 0) counts.rows[FileKindName(kind)] += rows;
  if (outcome == std::string_view("ok")) counts.lastImportOk = now;
}

namespace {

// The FTP download directory of the stores, created when missing; empty
// when there is no FTP root or it cannot be made.
std::string FtpUpdateDir(const Settings& settings) {
  if (Trim(settings.FTPRoot).empty()) return {};
  std::string dir = AddPathSep(settings.FTPRoot, kPathSep) + "Update";
  // Only inside an FTP root that is there: the root itself is never made.
  if (!DirExists(dir) && (!DirExists(settings.FTPRoot) || !MakeDirectory(dir))) return {};
  return AddPathSep(dir, kPathSep);
}

// Store connections given by the caller (kept from pass to pass) are used
// as they are; without them the pass's own live as long as its file loop.
// The handlings' access to the refused names lives as long as the loop.
class StoresOfPass {
 public:
  StoresOfPass(PassContext& ctx, RefusedNames& refused) : ctx_(ctx), given_(ctx.stores) {
    if (!ctx_.stores) ctx_.stores = &cache_;
    ctx_.refused = &refused;
  }
  ~StoresOfPass() {
    ctx_.stores = given_;
    ctx_.refused = nullptr;
  }

 private:
  PassContext& ctx_;
  StoreConnectionCache* const given_;
  StoreConnectionCache cache_;
};

// Hands one file to the handling of its kind; false when it leaves no entry.
// No default: a kind added without its handling does not compile.
bool HandleFile(PassContext& ctx, PassFile& pass, const KindHandlers& h) {
  switch (FileKindOf(pass.name)) {
    case FileKind::kCust:
      h.cust(ctx, pass);
      return true;
    case FileKind::kPO:
      h.po(ctx, pass);
      return true;
    case FileKind::kPT:
      h.pt(ctx, pass);
      return true;
    case FileKind::kSE:
      h.se(ctx, pass);
      return true;
    case FileKind::kPC:
    case FileKind::kTC:
      HandlePublishFile(ctx, pass);
      return true;
    case FileKind::kStoreMenu:
      return h.storeMenu(ctx, pass);
    case FileKind::kNone:
      return false;  // the listing lets no other name through
  }
  return false;
}

}  // namespace

void HandlePublishFile(PassContext& ctx, PassFile& pass) {
  if (ctx.ftpUpdateDir.empty()) {
    pass.message = "FTP目錄未設定或設定錯誤,檔名:" + DisplayName(pass.name);
    return;
  }
  const std::string source = AddPathSep(ctx.settings.OrderDir, kPathSep) + pass.name;
  const std::string target = ctx.ftpUpdateDir + pass.name;
  // A store may be downloading the previous copy: the new one appears whole.
  ErrorInfo err;
  if (!PublishCopy(source, target, &err)) {
    // A name too long for the download area is refused once; it must not
    // end every pass here and keep the files behind it waiting.
    if (RefuseUnmovable(ctx.refused, pass.name, err)) {
      pass.message.clear();
      return;
    }
    // Replaced since the listing by a link or a FIFO: that file fails alone.
    if (err.number == kNotRegularFile) {
      WriteLog("檔案不是一般檔案,不轉入, 檔案: " + DisplayName(pass.name));
      pass.message.clear();
      return;
    }
    throw Error(err.number, err.description);
  }
  pass.message = (FileKindOf(pass.name) == FileKind::kPC ? "將變價檔移至FTP下載目錄中,檔名"
                                                         : "將類別更新檔移至FTP下載目錄中,檔名") +
                 ctx.ftpUpdateDir + DisplayName(pass.name);
}

void ServiceWorking(PassContext& ctx, PassStatus& status, const KindHandlers& handlers,
                    const std::function<void()>& step) {
  try {
    PassFile pass;
    status.CheckTime = FormatDate(ctx.clock.Now(), "YYYY/MM/DD HH:mm:SS");
    ListDirDDfiles(ctx.settings.OrderDir, status.FileList, ctx.ui, &status.Refused);
    CheckFile(ctx.settings.OrderDir, status.FileList, ctx.ui, ctx.clock);

    if (!status.FileList.empty()) {
      ctx.ftpUpdateDir = FtpUpdateDir(ctx.settings);
      if (!ctx.hq.Answers() && !ConnectServer(ctx.hq, ctx.settings, ctx.activity)) {
        WriteLog("重新連線資料庫失敗( in ServiceWorking)");
        return;
      }
      // A reconnection opened a session without the lease: no file is
      // touched before this session holds it; another machine's files otherwise.
      if (ctx.lease && ctx.lease->Hold(ctx.hq, ctx.settings, ctx.activity) != LeaseState::Active)
        return;
      // Orders of one store share its database connection for this pass.
      StoresOfPass stores(ctx, status.Refused);
      const size_t count = status.FileList.size();
      for (size_t i = 0; i < count; ++i) {
        // A holder frozen for a while may have been replaced meanwhile.
        if (ctx.lease && !ctx.lease->StillHeld(ctx.hq, ctx.settings, ctx.activity)) break;
        pass.name = status.FileList[i].name;
        pass.rows = 0;
        pass.apLogWritten = false;
        status.ImportFile = GetFileNameNoExt(DisplayName(pass.name));
        if (step) step();
        // Before the handling: a daily data file's name becomes its path.
        const FileKind kind = FileKindOf(pass.name);
        if (!HandleFile(ctx, pass, handlers)) {
          // A store menu not newer than the one loaded.
          if (kind == FileKind::kStoreMenu)
            CountHandledFile(status.counts, kind, {}, 0,
                             FormatDate(ctx.clock.Now(), "YYYY/MM/DD HH:mm:SS"));
          continue;
        }
        if (!pass.message.empty()) {
          ctx.activity.Write(kActionImported, pass.message);
          if (!pass.apLogWritten)
            WriteAPLog(ctx.hq.get(), App().exeName, kActionImported, pass.message, pass.storeID);
          CountHandledFile(status.counts, kind, pass.message, pass.rows,
                           FormatDate(ctx.clock.Now(), "YYYY/MM/DD HH:mm:SS"));
        }
      }
      status.FileList.clear();
      status.ImportFile.clear();
    }

    status.LastCheckTime = status.CheckTime;
    SaveSetting("Vastrel", App().exeName, "LastCheckTime", status.LastCheckTime);
    status.CheckTime.clear();
  } catch (...) {
    LogError("fmAutoSend_ServiceWorking", CurrentError());
  }
}

}  // namespace tovrak
