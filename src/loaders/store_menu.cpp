#include "loaders/store_menu.h"

#include "base/app_info.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/ui_port.h"
#include "db/app_log.h"
#include "db/params.h"
#include "db/pass_context.h"
#include "format/table_reader.h"
#include "format/table_text.h"
#include "loaders/loader_statements.h"
#include "loaders/section_rows.h"

namespace tovrak {

namespace {
// The file's path, or empty when the incoming directory or the name is missing.
std::string IncomingPath(const Settings& settings, const std::string& fileName) {
  if (Trim(settings.OrderDir).empty() || !DirExists(settings.OrderDir) || fileName.empty())
    return "";
  return AddPathSep(settings.OrderDir, kPathSep) + fileName;
}
}  // namespace

bool CanUpdateData(PassContext& ctx, const std::string& fileName, std::string& fileDate) {
  const std::string path = IncomingPath(ctx.settings, fileName);
  if (path.empty()) return false;
  try {
    TableReader in(path);
    if (!in.ok()) throw Error(in.error().number, in.error().description);
    std::string line;
    while (in.Next(line)) {
      if (!IsFileDateLine(line)) continue;
      fileDate = TextAfterSeparator(line);
      std::string stored;
      if (!getParamValue(ctx.hq.get(), "LastFileDate", stored)) stored.clear();
      // Text order is time order for the dates the stores write.
      return stored.empty() || fileDate > stored;
    }
    return true;  // a menu file without a date is always loaded
  } catch (...) {
    LogError("fmTovrak_CanUpdateData", CurrentError());
    return false;
  }
}

bool LoadStoreMenu(PassContext& ctx, const std::string& fileName, long* rowsWritten) {
  if (rowsWritten) *rowsWritten = 0;
  const std::string path = IncomingPath(ctx.settings, fileName);
  if (path.empty()) return false;
  Connection* conn = ctx.hq.get();
  ErrorInfo failure;
  bool failed = false;
  {
    TableReader in(path);
    try {
      if (!in.ok()) throw Error(in.error().number, in.error().description);
      if (!conn) throw ConnectionUnusable();
      // One transaction: a file that fails never leaves a menu table
      // emptied or half filled; the stores keep the menu they had.
      conn->BeginTrans();
      SectionRows rows(*conn);
      std::string table;
      std::string line;
      while (in.Next(line)) {
        if (IsFileDateLine(line)) continue;
        if (IsSectionHeader(line)) {
          rows.Flush();
          table = TextAfterSeparator(line);
          // A name that is not a plain table name is a table that does not
          // exist: its deletion fails the file.
          if (!IsPlainTableName(table))
            throw Error(NotPlainSql(table).number, NotPlainSql(table).description);
          conn->Execute(EmptyTable(conn->IsSqlServer(), table));
          const std::string fields = in.Need();
          if (fields.empty()) break;
          rows.Begin(table, fields);
          line = in.Need();
        }
        // A data line; before the first section it has no table to go to.
        if (table.empty()) throw Error(NotPlainSql(line).number, NotPlainSql(line).description);
        rows.Add(DataLineValues(line), in.lineNo(), 0);
      }
      rows.Flush();
      conn->CommitTrans();
      if (rowsWritten) *rowsWritten = rows.added();
    } catch (...) {
      failed = true;
      failure = CurrentError();
      if (conn) conn->RollbackQuietly();
    }
  }
  if (failed) {
    // Written after the rollback, so the report outlives what was undone.
    LogError("fmTCPSrv_LoadStoreMenu", failure);
    ctx.ui.ProcessEvents();
    return false;
  }
  WriteAPLog(conn, App().exeName, "StoreMenu", "載入分店共用資料檔OK");
  ctx.ui.ProcessEvents();
  return true;
}

bool HandleStoreMenu(PassContext& ctx, PassFile& pass) {
  if (!CanUpdateData(ctx, pass.name, pass.fileDate)) return false;
  if (LoadStoreMenu(ctx, pass.name, &pass.rows)) {
    pass.message = "更新Menu作業完成.";
    SetParamValue(ctx.hq.get(), "LastFileDate", pass.fileDate);
  } else {
    pass.message = "更新Menu作業失敗.";  // the date stays, so the next pass tries again
  }
  return true;
}

}  // namespace tovrak
