// The daily data file of a store (SE<YYYYMMDD>_<store>.txt): it replaces,
// table by table, the store's rows of that business day.
#pragma once

#include <string>

namespace tovrak {

struct PassContext;
struct PassFile;

// Loads the daily data file `path` into the tables it names, on the
// headquarters connection ctx.hq (none yet fails the file), in one
// transaction: each section's table, when it exists, loses the rows of
// `storeID` and `bizDate` and gets the file's rows (MATORDER and M_SLIP are
// only emptied). True when the file was read to its end or to an empty
// field-definition line; the file has then been moved into the program's
// LOG folder (a failed move is ignored, except that a name too long to go
// there is refused once and held in ctx.refused, see RefuseUnmovable). The
// logs show the path's name as DisplayPath does. False after the first error: the
// tables are as before the call, the file stays where it is, and the error
// log names the line and the row ("LoadSEFile_<path>_ERR> Line: n, Rec: m").
// A line that is not CP950 text fails the file only as a section header or
// as a line of a table that is filled; a line the load passes over (before
// the first header, in a missing table's section, in MATORDER or M_SLIP) is
// passed over whatever its bytes.
// `rows`, when given, receives the data lines written by a file that
// loaded (0 otherwise).
bool LoadSEFile(PassContext& ctx, const std::string& path, const std::string& storeID,
                const std::string& bizDate, long* rows = nullptr);

// The store id a daily data file's name carries: the text after the first
// "_" (from the second character on), cut before ".txt" (any case) when
// that follows; empty when the name holds no "_".
std::string SEFileStoreID(const std::string& fileName);

// The receive pass's handling of a daily data file: the business date and
// the store id from file.name, file.name replaced by the full path, the
// load, pass.message and the application-log rows of the outcome. A name
// whose store id is empty, only dots or holds a path separator is refused
// as a failed file and not loaded.
void HandleSEFile(PassContext& ctx, PassFile& pass);

}  // namespace tovrak
