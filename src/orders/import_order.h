// The import of one order file (PO) or pick-up file (PT) from the incoming
// directory into the headquarters database and, for a store order, into
// the store's own database.
#pragma once

#include <string>

namespace tovrak {

struct PassContext;

// Imports `fileName` (a name in ctx.settings.OrderDir) on the headquarters
// connection ctx.hq.
//
// An order file replaces the order's header and items (delete, then the
// rows of the file's sections; "TABLECSV_DELETE" leaves the order deleted)
// at headquarters and, for a store order whose store has a CompNo, in the
// store's database, which gets PO_H/PO_I created when missing and is opened
// for this call only, or, during a pass, kept for the pass's later files
// (ctx.stores). Each database sees the whole file in one
// transaction: a file that fails leaves both as they were. A file without
// any section header and without the delete header (empty, or lines that
// are no order) is refused ("訂單檔沒有任何資料表", action "資料轉入"):
// the order stays as it was. A pick-up file
// marks the order "已取貨" at headquarters.
//
// `storeID` and `orderNo` receive the name's store id and order number once
// the store database step is over; they stay unchanged when the import stops
// before that. True when the file was imported: it is then moved into the
// store's backup directory beside the incoming directory. False leaves the
// file where it is, except after an unexpected error before any row was
// touched, which moves it into the program's directory. Failures are
// reported (application log, trace log) after the rollback, so the report
// survives it. A store id that would lead out of the backup directories
// (path separators, only dots) refuses the file before anything is touched.
//
// `fileName` holds the name's bytes, which open and move the file; the
// order number, the store id and every log line and row take the name's
// text (DisplayName: UTF-8, else CP950). A file opened there is read only
// when it is a regular file (no link, no FIFO). When an imported file
// cannot be moved because its name is too long for the backup directory,
// it is refused once and held in ctx.refused (RefuseUnmovable); the result
// stays true.
//
// A store whose CompNo names the headquarters database itself (same server
// and database, as the server names them) gets no second connection: the
// rows are written once. Every statement has the time limit of the setting
// DBCommandTimeout; one cut off by it (a lock held by another program)
// fails the import with its usual report, followed in the trace log by
// the server's error, and leaves the file for a later pass.
//
// With AfterImport::LeaveFile an imported file stays in the incoming
// directory for the caller to finish its work and then MoveImportedFile.
// AfterImport::KeepTransaction leaves the file too, and when the order file
// is imported (true) leaves headquarters' transaction open once the store's
// has committed: the caller adds its own work and commits it, or rolls it
// back (then headquarters holds nothing of the file). A pick-up notice
// commits as it always does.
// `rows`, when given, receives the order lines written into the
// headquarters database by a file that committed (0 otherwise, and for a
// pick-up notice, which only marks its order).
enum class AfterImport { MoveFile, LeaveFile, KeepTransaction };
inline constexpr char kImportOrderLabel[] = "fmTovrak_ImportOrder";
bool ImportOrder(PassContext& ctx, const std::string& fileName, std::string& storeID,
                 std::string& orderNo, AfterImport after = AfterImport::MoveFile,
                 long* rows = nullptr);

// Moves `fileName`, imported by ImportOrder with AfterImport::LeaveFile,
// from the incoming directory into the backup directory of `storeID` (as
// ImportOrder names it), as ImportOrder itself would have. A file that
// cannot be moved stays and is imported again by the next pass.
void MoveImportedFile(PassContext& ctx, const std::string& fileName, const std::string& storeID);

}  // namespace tovrak
