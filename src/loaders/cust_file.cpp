#include "loaders/cust_file.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <optional>
#include <vector>

#include "base/app_info.h"
#include "base/clock.h"
#include "base/file_system.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "db/connection.h"
#include "db/guarded.h"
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

const char kLabel[] = "fmTovrak_LoadCust";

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

// The customer file read as rows: the column names of its first line, then
// each data line's values as they go into the statement, or why the line is
// refused before the database sees it.
class CustRows {
 public:
  // One data line. With `refusal` the row is not inserted.
  struct Row {
    std::vector<std::string> literals;
    std::optional<ErrorInfo> refusal;
  };

  // Reads the first line; throws when the file is empty or unreadable.
  explicit CustRows(TableReader& in) : in_(in), header_(in.Need()) {
    for (const std::string& name : SplitCommas(header_)) {
      names_.push_back(StripQuotes(name));
      namesPlain_ = namesPlain_ && IsPlainIdentifier(names_.back());
    }
  }

  const std::vector<std::string>& names() const { return names_; }

  // The next data line into `row`; false at the end of the file.
  bool Next(Row& row) {
    std::optional<std::string> line;
    if (!in_.NextLine(line)) return false;
    row = {};
    std::string bad = namesPlain_ ? "" : header_;
    if (line)
      for (const std::string& piece : SplitCommas(*line)) {
        row.literals.push_back(ConvertCustPiece(piece));
        if (bad.empty() && !IsSqlLiteral(row.literals.back())) bad = row.literals.back();
      }
    if (!line)
      row.refusal = in_.NotCp950().info();  // a line that cannot be read is one refused row
    else if (line->empty())
      row.refusal = NoValues();
    else if (!bad.empty())
      row.refusal = NotPlainSql(bad);  // refused like the server refuses a bad statement
    return true;
  }

 private:
  TableReader& in_;
  const std::string header_;
  std::vector<std::string> names_;
  bool namesPlain_ = true;
};

// Inserts one row inside the open transaction, undone alone (savepoint)
// when the database refuses it: then returns the refusal.
std::optional<ErrorInfo> InsertCustRow(Connection& conn, const std::vector<std::string>& names,
                                       const std::vector<std::string>& literals) {
  const std::string sql = CustInsert(conn.Dialect(), conn.IsSqlServer(), names, literals);
  // When the row cannot even be undone, the load fails with that error.
  const std::exception_ptr refusal = RunInSavepoint(
      conn, "tovrak_cust_row", [&] { conn.Execute(sql); }, IfRollbackFails::RollbackErrorCounts);
  if (!refusal) return std::nullopt;
  try {
    std::rethrow_exception(refusal);
  } catch (const Error& e) {
    return e.info();
  }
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
              std::string& message, long* inserted) {
  message.clear();
  if (inserted) *inserted = 0;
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
  std::optional<ErrorInfo> firstRefusal;
  long counter = 0;
  bool failed = false;
  ErrorInfo failure;
  {
    TableReader in(path);
    try {
      if (!in.ok()) throw Error(in.error().number, in.error().description);
      // The first line is read before anything is deleted: an empty or
      // unreadable file must leave the customers as they are.
      CustRows rows(in);
      // One transaction: the table is replaced at once; a refused row is
      // undone alone and the load goes on.
      conn.BeginTrans();
      conn.Execute(kEmptyCust);
      ctx.ui.ProcessEvents();
      CustRows::Row row;
      while (rows.Next(row)) {
        ++counter;
        if (!row.refusal) row.refusal = InsertCustRow(conn, rows.names(), row.literals);
        if (!row.refusal) continue;
        refused.push_back("無法新增客戶資料: 第" + std::to_string(counter) +
                          "筆\r\n原因: \r\n     " + row.refusal->description + "\r\n\r\n");
        if (!firstRefusal) firstRefusal = row.refusal;
      }
      // Not one customer could be written (a column the table lacks, a
      // file of another layout): the list as it was stays.
      if (counter > 0 && refused.size() == static_cast<size_t>(counter))
        throw Error(firstRefusal->number,
                    "無法新增任何客戶資料,客戶檔未轉入: " + firstRefusal->description);
      conn.CommitTrans();
    } catch (...) {
      failed = true;
      failure = CurrentError();
      conn.RollbackQuietly();
    }
  }
  if (failed) {
    for (const std::string& text : refused) WriteLog(text);
    LogError(kLabel, failure);
    return false;
  }
  // Reported once the rows are committed: these are the customers missing.
  for (const std::string& text : refused) WriteLog(text);
  lineCount = counter;
  if (inserted) *inserted = counter - static_cast<long>(refused.size());
  KeepBackup(ctx.clock, path, folder, fileName);
  return true;
}

void HandleCust(PassContext& ctx, PassFile& pass) {
  std::string reason;
  long lines = 0;
  bool ok = false;
  if (Connection* hq = ctx.hq.get()) {
    ok = LoadCust(ctx, pass.name, *hq, lines, reason, &pass.rows);
  } else {
    LogError(kLabel, ConnectionUnusable().info());
  }
  if (ok)
    pass.message = "客戶檔轉入成功";
  else if (!reason.empty())
    pass.message = reason;
  else
    pass.message = "客戶檔轉入失敗";
}

}  // namespace tovrak
