/*
 * Turns a move failure of ENAMETOOLONG into one trace line and a held name; every other error is
 * left to the caller.
 */
#include "base/refused_names.h"

#include <cerrno>

#include "base/file_names.h"
#include "base/logs.h"

namespace tovrak {

bool RefuseUnmovable(RefusedNames* refused, const std::string& name, const ErrorInfo& moveError) {
  if (moveError.number != ENAMETOOLONG) return false;
  WriteLog("檔名過長,無法搬移檔案,不再轉入, 檔案: " + DisplayName(name));
  if (refused) refused->Hold(name);
  return true;
}

}  // namespace tovrak
