// Copies into directories that others read (the stores' FTP download area,
// backups): the copy is written under a temporary name in the target's
// directory and renamed over the target, so a reader never sees half a file.
#pragma once

#include <string>

#include "base/errors.h"

namespace tovrak {

// Copies `source` to `target`, replacing it whole. With `keepTime` the copy
// keeps the source's modification time. False (and `err`) when it failed;
// the target is then as it was.
bool PublishCopy(const std::string& source, const std::string& target, ErrorInfo* err = nullptr,
                 bool keepTime = false);

// Moves `source` to `target` the same way: the copy is published whole
// before the source is deleted, so the file exists in full in one place or
// the other at every moment. False when the copy failed (the source then
// stays); a source that cannot be deleted after a good copy is still true.
bool PublishMove(const std::string& source, const std::string& target);

}  // namespace tovrak
