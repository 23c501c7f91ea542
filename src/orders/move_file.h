// Moving a handled file out of the incoming directory. Other programs read
// the backup directories, so a file appears there whole or not at all.
#pragma once

#include <string>

namespace tovrak {

// Copies `source` into directory `targetDir` (with its trailing separator)
// under `name`: written under a temporary name there and renamed into
// place, replacing a file of that name. Only after that succeeded is the
// source deleted. False when the copy failed (the source then stays); a
// source that cannot be deleted after a good copy is still true.
bool MoveFileWhole(const std::string& source, const std::string& targetDir, const std::string& name);

}  // namespace tovrak
