#include "loaders/se_file.h"

#include <optional>

#include "base/app_info.h"
#include "base/date_format.h"
#include "base/errors.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/refused_names.h"
#include "base/text.h"
#include "base/ui_port.h"
#include "db/app_log.h"
#include "db/dialect.h"
#include "db/params.h"
#include "db/pass_context.h"
#include "format/table_reader.h"
#include "format/table_text.h"
#include "loaders/loader_statements.h"
#include "loaders/read_ahead.h"
#include "loaders/section_rows.h"

namespace tovrak {

namespace {

// The error-log label of the daily-data file `shown`, with the line and the
// row where its load stopped (both empty when it stopped before them).
std::string ErrorLabel(const std::string& shown, const std::string& line = "",
                       const std::string& row = "") {
  return "LoadSEFile_" + shown + "_ERR> Line: " + line + ", Rec: " + row;
}

// The program's LOG folder, whatever the case of its name; created when missing.
std::string LogFolder() {
  const std::string program = AddPathSep(App().path, kPathSep);
  if (const auto dirs = ListDirectories(App().path))
    for (const std::string& name : *dirs)
      if (EqualsNoCase(name, "LOG")) return program + name;
  const std::string dir = program + "LOG";
  MakeDirectory(dir);  // a failure shows as a missing folder below
  return dir;
}

// A loaded file leaves the incoming directory for the LOG folder. The copy
// is published whole before the original goes, so the file exists in full
// in one place or the other at every moment. A name too long to go there
// is refused once, so that the day is not loaded again by every pass.
void MoveToLog(const std::string& path, RefusedNames* refused) {
  const std::string dir = LogFolder();
  if (!DirExists(dir)) return;
  ErrorInfo err;
  if (!PublishMove(path, AddPathSep(dir, kPathSep) + GetFileName(path), &err))
    RefuseUnmovable(refused, GetFileName(path), err);
}

// The characters `from` (1-based) to `from + count - 1` of a name.
std::string MidChars(const std::string& text, size_t from, size_t count) {
  const std::string head = LeftChars(text, from - 1 + count);
  return head.substr(LeftChars(head, from - 1).size());
}

// A daily data file must name its store, and the name must stay a name.
bool IsUsableStoreID(const std::string& id) { return !id.empty() && IsSafeStoreDirName(id); }

// The business date as the per-store status row shows it; a text that is
// no date is shown as it is.
std::string StatusDate(const std::string& bizDate) {
  auto d = ParseDate(bizDate);
  return d ? FormatDate(*d, "YYYY/MM/DD") : bizDate;
}

}  // namespace

bool LoadSEFile(PassContext& ctx, const std::string& path, const std::string& storeID,
                const std::string& bizDate, long* rowsWritten) {
  if (rowsWritten) *rowsWritten = 0;
  Connection* conn = ctx.hq.get();
  const std::string shown = DisplayPath(path);
  long lineNo = 0, rowNo = 0;
  ErrorInfo failure;
  bool failed = false;
  {
    // The file is read, decoded and checked a few blocks ahead on a thread
    // of its own, while this thread sends the rows before them.
    ReadAheadLines in(path);
    if (!in.ok()) {
      LogError(ErrorLabel(shown), in.error());
      return false;
    }
    std::string table;  // empty before the first section
    bool readingFields = false;
    try {
      if (!conn) throw ConnectionUnusable();
      // One transaction for the whole file: a file that fails part-way
      // leaves every table as it was, and the next pass loads it again whole.
      conn->BeginTrans();
      SectionRows rows(*conn);
      bool tableExists = false;
      bool filled = false;  // the current section's data lines are stored
      // A line that is not CP950 text (no text) fails the file only where
      // its text is needed: as a header, or as a line of a section that is
      // filled. Anywhere else it is passed over like any line there.
      while (const ReadAheadLines::Line* line = in.Next()) {
        if (line->text ? IsSectionHeader(*line->text) : line->headerBytes) {
          if (!line->text) throw in.NotCp950();
          rows.Flush();
          table = TextAfterSeparator(*line->text);
          // A name that is not a plain identifier is no table of ours:
          // the section is read and skipped like one for a missing table.
          tableExists = DBTableExists(conn, table);
          // MATORDER and M_SLIP (as written) are emptied, never filled.
          filled = tableExists && table != "MATORDER" && table != "M_SLIP";
          rowNo = 0;
          readingFields = true;
          const std::optional<std::string> fields = in.Need().text;
          if (!fields && filled) throw in.NotCp950();
          readingFields = false;
          if (fields && fields->empty()) break;
          if (tableExists) {
            conn->Execute(
                DailyDelete(conn->Dialect(), conn->IsSqlServer(), table, storeID, bizDate));
            ctx.ui.ProcessEvents();
          }
          rows.Begin(table, fields.value_or(""));
          line = &in.Need();
        }
        // A data line.
        if (!table.empty() && table != "MATORDER" && table != "M_SLIP") {
          if (!line->text && filled) throw in.NotCp950();  // counted as its row below
          ++rowNo;
          if (filled)
            rows.AddLine(*line->text, line->literals, line->valueCount, in.lineNo(), rowNo);
        }
        ctx.ui.ProcessEvents();
      }
      rows.Flush();
      conn->CommitTrans();
      if (rowsWritten) *rowsWritten = rows.added();
    } catch (const RowRefused& e) {
      failed = true;
      lineNo = e.line();
      rowNo = e.row();
      failure = e.info();
    } catch (...) {
      failed = true;
      lineNo = in.lineNo();
      failure = CurrentError();
      // A line that is not CP950 fails as the row it would have been.
      if (failure.number == kNotCp950 && !readingFields && !table.empty() && table != "MATORDER" &&
          table != "M_SLIP")
        ++rowNo;
    }
    if (failed && conn) conn->RollbackQuietly();
  }  // the file is closed here, before it is moved
  if (failed) {
    // Written after the rollback, so the report outlives what was undone.
    LogError(ErrorLabel(shown, std::to_string(lineNo), std::to_string(rowNo)), failure);
    return false;
  }
  MoveToLog(path, ctx.refused);
  return true;
}

std::string SEFileStoreID(const std::string& fileName) {
  const size_t underscore = fileName.find('_');
  if (underscore == std::string::npos || underscore == 0) return "";
  std::string id = fileName.substr(underscore + 1);
  const size_t ext = UCase(id).find(".TXT");
  if (ext != std::string::npos && ext > 0) id.resize(ext);
  return id;
}

void HandleSEFile(PassContext& ctx, PassFile& pass) {
  // The name's bytes find the file; its text gives the date and the store
  // and is what the logs and rows show.
  const std::string fileName = pass.name;
  const std::string shownName = DisplayName(fileName);
  pass.bizDate = dateAddSep(MidChars(shownName, 3, 8));
  pass.storeID = SEFileStoreID(shownName);
  pass.name = AddPathSep(ctx.settings.OrderDir, kPathSep) + fileName;
  const std::string shown = AddPathSep(ctx.settings.OrderDir, kPathSep) + shownName;

  bool loaded = false;
  if (IsUsableStoreID(pass.storeID)) {
    loaded = LoadSEFile(ctx, pass.name, pass.storeID, pass.bizDate, &pass.rows);
  } else {
    // Without its store the file cannot replace anyone's rows, and its
    // store id must never become part of a path: refused, left in place.
    LogError(ErrorLabel(shown), InvalidCall("檔名沒有可用的分店代號: " + shownName).info());
  }
  const std::string statusDate = StatusDate(pass.bizDate);
  if (loaded) {
    pass.message = kSEImported + shown;
    WriteAPLog(ctx.hq.get(), kActionDailyData, pass.storeID, pass.bizDate);
    WriteAPLogUser(ctx.hq.get(), statusDate, kActionDailyData, "轉入成功", kDailyDataLoaded,
                   pass.storeID);
  } else {
    pass.message = kSEFailed + shown;
    WriteAPLog(ctx.hq.get(), kActionDailyData, pass.storeID,
               pass.bizDate + "轉入失敗,檔名:" + shown);
    WriteAPLogUser(ctx.hq.get(), statusDate, kActionDailyData, "轉入失敗", "ERROR", pass.storeID);
  }
}

}  // namespace tovrak
