#include "loaders/cust_file.h"

#include <chrono>
#include <ctime>
#include <optional>
#include <vector>

#include "base/app_info.h"
#include "base/clock.h"
#include "base/file_system.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "db/connection.h"
#include "db/pass_context.h"
#include "format/literal.h"
#include "format/table_reader.h"
#include "format/table_text.h"
#include "loaders/loader_statements.h"
#include "loaders/section_rows.h"

namespace tovrak {

std::string ConvertCustPiece(std::string piece) {
  if (piece.empty()) return "NULL";
  if (piece.size() >= 2 && piece.front() == '#' && piece.back() == '#')
    for (char& c : piece)
      if (c == '#') c = '\'';
  return piece;
}

namespace {

// Whole seconds: a backup folder on FAT, exFAT or a network mount keeps
// coarser times than the incoming directory, and the copy's time is the
// original's cut to what that folder keeps.
bool SameModificationTime(const std::string& a, const std::string& b) {
  const auto ta = GetFileInfo(a);
  const auto tb = GetFileInfo(b);
  using std::chrono::floor;
  using std::chrono::seconds;
  return ta && tb && floor<seconds>(ta->modified) == floor<seconds>(tb->modified);
}

// An empty line names no values; the statement it would make is malformed,
// and it is refused as the server refuses a malformed statement.
ErrorInfo NoValues() { return {42601, "[42601] syntax error: an empty line names no values"}; }

// 1 = Monday ... 7 = Sunday, today.
int WeekdayNumber(Clock& clock) {
  const std::time_t t = clock.Now().ToTimeT();
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_wday == 0 ? 7 : tm.tm_wday;
}

std::string BackupFolder(const Settings& settings) {
  if (!settings.CustBakDir.empty()) {
    MakeDirectory(settings.CustBakDir);
    if (DirExists(settings.CustBakDir)) return AddPathSep(settings.CustBakDir, kPathSep);
  }
  return AddPathSep(App().path, kPathSep);
}

// The last loaded file is kept under its own name; the one before it moves
// to its weekday name. The new copy is published whole and keeps the
// file's modification time, which is how the next pass knows the file.
void KeepBackup(Clock& clock, const std::string& source, const std::string& folder,
                const std::string& fileName) {
  const std::string backup = folder + fileName;
  if (FileExists(backup)) {
    const std::string dated =
        folder + GetFileNameNoExt(fileName) + "-" + std::to_string(WeekdayNumber(clock)) + ".txt";
    RemoveFile(dated);  // a missing one is no failure
    RenameFile(backup, dated);
  }
  PublishCopy(source, backup, nullptr, /*keepTime=*/true);
}

}  // namespace

std::string StripQuotes(std::string_view text) {
  if (CharCount(text) < 2) return std::string(text);
  if (text == "''") return "";
  std::string_view s = text;
  if (s.front() == '"' || s.front() == '\'') s.remove_prefix(1);
  if (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  if (s.empty()) return std::string(text);
  return std::string(s);
}

bool LoadCust(PassContext& ctx, const std::string& fileName, Connection& conn, long& lineCount,
              std::string& message) {
  message.clear();
  if (Trim(ctx.settings.OrderDir).empty()) {
    message = "未設定轉檔目錄";
    return false;
  }
  if (!DirExists(ctx.settings.OrderDir)) {
    message = "未設定轉檔目錄不存在";
    return false;
  }
  if (fileName.empty()) {
    message = "檔案名稱為空值";
    return false;
  }
  const std::string path = AddPathSep(ctx.settings.OrderDir, kPathSep) + fileName;
  const std::string folder = BackupFolder(ctx.settings);
  if (FileExists(folder + fileName) && SameModificationTime(folder + fileName, path)) {
    message = "該檔案已轉過";
    return false;
  }

  std::vector<std::string> refused;  // trace texts of the rows the database refused
  long counter = 0;
  bool failed = false;
  ErrorInfo failure;
  {
    TableReader in(path);
    try {
      if (!in.ok()) throw Error(in.error().number, in.error().description);
      // The first line is read before anything is deleted: an empty or
      // unreadable file must leave the customers as they are.
      const std::string header = in.Need();
      std::vector<std::string> names;
      bool namesPlain = true;
      for (const std::string& name : SplitCommas(header)) {
        names.push_back(StripQuotes(name));
        namesPlain = namesPlain && IsPlainIdentifier(names.back());
      }
      // One transaction: the table is replaced at once; a refused row is
      // undone alone (savepoint) and the load goes on.
      conn.BeginTrans();
      conn.Execute(kEmptyCust);
      ctx.ui.ProcessEvents();
      std::optional<std::string> line;
      const std::string sp = "tovrak_cust_row";
      while (in.NextLine(line)) {
        ++counter;
        std::vector<std::string> literals;
        std::string bad = namesPlain ? "" : header;
        if (line)
          for (const std::string& piece : SplitCommas(*line)) {
            literals.push_back(ConvertCustPiece(piece));
            if (bad.empty() && !IsSqlLiteral(literals.back())) bad = literals.back();
          }
        ErrorInfo err;
        if (!line) {
          err = in.NotCp950().info();  // a line that cannot be read is one refused row
        } else if (line->empty()) {
          err = NoValues();
        } else if (!bad.empty()) {
          err = NotPlainSql(bad);  // refused like the server refuses a bad statement
        } else {
          const std::string sql = CustInsert(conn.Dialect(), conn.IsSqlServer(), names, literals);
          conn.Savepoint(sp);
          try {
            conn.Execute(sql);
            conn.ReleaseSavepoint(sp);
            continue;
          } catch (const Error& e) {
            err = e.info();
            conn.RollbackToSavepoint(sp);
          }
        }
        refused.push_back("無法新增客戶資料: 第" + std::to_string(counter) +
                          "筆\r\n原因: \r\n     " + err.description + "\r\n\r\n");
      }
      conn.CommitTrans();
    } catch (...) {
      failed = true;
      failure = CurrentError();
      conn.RollbackQuietly();
    }
  }
  if (failed) {
    LogError("fmTovrak_LoadCust", failure);
    return false;
  }
  // Reported once the rows are committed: these are the customers missing.
  for (const std::string& text : refused) WriteLog(text);
  lineCount = counter;
  KeepBackup(ctx.clock, path, folder, fileName);
  return true;
}

void HandleCust(PassContext& ctx, PassFile& pass) {
  std::string reason;
  long lines = 0;
  bool ok = false;
  if (Connection* hq = ctx.hq.get()) {
    ok = LoadCust(ctx, pass.name, *hq, lines, reason);
  } else {
    LogError("fmTovrak_LoadCust",
             {3709, "The connection cannot be used to perform this operation."});
  }
  if (ok)
    pass.message = "客戶檔轉入成功";
  else if (!reason.empty())
    pass.message = reason;
  else
    pass.message = "客戶檔轉入失敗";
}

}  // namespace tovrak
