// The customer file (Cust.txt): the whole customer list, replacing the
// table Cust, with a dated backup of every file loaded.
#pragma once

#include <string>
#include <string_view>

namespace tovrak {

class Connection;
struct PassContext;
struct PassFile;

// A name of the customer file's first line without its enclosing double
// quotes or apostrophes (each end on its own). A text shorter than two
// characters, or one that would become empty, stays as it is; '' gives "".
std::string StripQuotes(std::string_view text);

// One value of a customer line as it goes into the statement: empty is
// NULL, a piece enclosed in "#" is a date (its "#" become apostrophes),
// anything else stays as written (the literal check comes after).
std::string ConvertCustPiece(std::string piece);

// Replaces the rows of Cust on `conn` with the rows of `fileName` in the
// incoming directory of ctx.settings, in one transaction; each row the
// database refuses is skipped and written to the trace log, and so is a data
// line that is not CP950 text (its line number in the reason) or that is
// empty (it names no values). `message` is set to one of the early refusals
// ("未設定轉檔目錄", "未設定轉檔目錄不存在", "檔案名稱為空值", "該檔案已轉過")
// or left empty. The file counts as already loaded when its modification
// time and the backup copy's agree to the whole second, the precision a
// backup folder on FAT, exFAT or a network mount may keep. True when the
// whole file was read; `lineCount` then holds the number of data lines
// (refused ones included). On success the file is
// copied (modification time kept) into the backup folder, the previous
// backup renamed by weekday (Cust-1.txt Monday ... Cust-7.txt Sunday). An
// empty or unreadable file changes nothing ("fmTovrak_LoadCust"), and
// neither does a file whose data lines are all refused: its refused rows
// are traced, the failure logged, the result false with `message` empty.
// `inserted`, when given, receives the customers inserted (refused rows
// left out) on success, 0 otherwise.
bool LoadCust(PassContext& ctx, const std::string& fileName, Connection& conn, long& lineCount,
              std::string& message, long* inserted = nullptr);

// The receive pass's handling: pass.message from the outcome.
void HandleCust(PassContext& ctx, PassFile& pass);

}  // namespace tovrak
