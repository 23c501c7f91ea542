/*
 * Takes file names and stems from path text, joins a separator, and checks whether a store id can
 * stand as one directory name.
 */
#include "base/paths.h"

namespace tovrak {

std::string GetFileName(std::string_view path) {
  size_t p = path.find_last_of("\\/");
  if (p == std::string_view::npos) return std::string(path);
  return std::string(path.substr(p + 1));
}

std::string GetFileNameNoExt(std::string_view path) {
  size_t p = path.rfind('.');
  if (p == std::string_view::npos) return std::string(path);
  return std::string(path.substr(0, p));
}

std::string AddPathSep(std::string_view path, std::string_view sep) {
  if (path.empty()) return {};
  // An empty sep appends nothing, so the path comes back unchanged.
  if (!sep.empty() && path.ends_with(sep)) return std::string(path);
  return std::string(path) + std::string(sep);
}

bool IsSafeStoreDirName(std::string_view storeID) {
  if (storeID.find_first_of("/\\") != std::string_view::npos) return false;
  if (storeID.find('\0') != std::string_view::npos) return false;
  // "." and ".." are refused, while a name such as "..a" with one non-dot passes.
  return storeID.empty() || storeID.find_first_not_of('.') != std::string_view::npos;
}

}  // namespace tovrak
