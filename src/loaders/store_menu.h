// The store menu file (StoreMenu.txt): the menu tables all stores share,
// reloaded whole when the file is newer than the last one loaded.
#pragma once

#include <string>

namespace tovrak {

struct PassContext;
struct PassFile;

// True when `fileName` in the incoming directory is to be loaded: it has no
// "FILEDATE" line, no "LastFileDate" is stored, or its date is greater than
// the stored one (compared as text). `fileDate` receives the date of its
// first "FILEDATE" line. False, without a message, when the directory or
// name is missing; an unreadable file is logged ("fmTovrak_CanUpdateData").
bool CanUpdateData(PassContext& ctx, const std::string& fileName, std::string& fileDate);

// Empties each table the file names and fills it with the file's rows, on
// the headquarters connection, in one transaction. True when the file was read to its end or to an
// empty field-definition line; the application-log row "StoreMenu" is then
// written. False after the first error ("fmTCPSrv_LoadStoreMenu" in the
// error log): every table is as it was before the call.
// `rows`, when given, receives the rows written by a file that loaded (0 otherwise).
bool LoadStoreMenu(PassContext& ctx, const std::string& fileName, long* rows = nullptr);

// The receive pass's handling: false, with nothing logged, when the file is
// not newer; otherwise loads it, records its date on success, sets
// pass.message and returns true.
bool HandleStoreMenu(PassContext& ctx, PassFile& pass);

}  // namespace tovrak
