// Path helpers. Paths are text; "\" and "/" both separate names when a name
// is taken from a path, since stores' file names may come from Windows.
#pragma once

#include <string>
#include <string_view>

// DirExists and FileExists moved to the file system seam; included here
// only while callers still reach them through this header.
#include "base/file_system.h"

namespace tovrak {

// The separator of this platform's paths.
inline constexpr char kPathSep[] = "/";

// The part after the last "\" or "/"; the whole path when there is none;
// empty when the path ends with a separator.
std::string GetFileName(std::string_view path);

// Everything before the last "." of the whole text; unchanged without a ".".
std::string GetFileNameNoExt(std::string_view path);

// `path` with `sep` appended unless it already ends with it; empty stays empty.
std::string AddPathSep(std::string_view path, std::string_view sep);

// A store id may name a directory beside the incoming one: it holds no
// path separator and is not made of dots only. Empty is allowed (the
// parent directory itself); a caller that needs a store says so itself.
bool IsSafeStoreDirName(std::string_view storeID);

}  // namespace tovrak
