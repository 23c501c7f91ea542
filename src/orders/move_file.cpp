/*
 * Moves a file: reads it whole, writes it atomically at the target, then deletes the source.
 */
#include "orders/move_file.h"

#include <cstdio>

#include "base/text_file.h"

namespace tovrak {

bool MoveFileWhole(const std::string& source, const std::string& targetDir, const std::string& name) {
  const auto bytes = ReadFileBytes(source);
  if (!bytes) return false;
  if (!WriteFileBytesAtomic(targetDir + name, *bytes)) return false;
  // A failed delete is ignored; the result stays true.
  std::remove(source.c_str());
  return true;
}

}  // namespace tovrak
