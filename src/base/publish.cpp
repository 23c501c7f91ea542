/*
 * Copies a file to a hidden sibling of the target, flushes it to disk and renames it over the
 * target, so the target holds either the old file or the whole new one. PublishMove deletes the
 * source only after that succeeded.
 */
#include "base/publish.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace tovrak {

bool PublishCopy(const std::string& source, const std::string& target, ErrorInfo* err,
                 bool keepTime) {
  namespace fs = std::filesystem;
  const fs::path to(target);
  const fs::path tmp = to.parent_path() / ("." + to.filename().string() + ".part" + std::to_string(::getpid()));
  std::error_code ec;
  fs::copy_file(source, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec && keepTime) fs::last_write_time(tmp, fs::last_write_time(source, ec), ec);
  // On disk before it replaces anything: a move deletes its source next.
  if (!ec) {
    const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) ec.assign(errno, std::generic_category());
    if (fd >= 0) ::close(fd);
  }
  if (!ec) fs::rename(tmp, to, ec);
  if (ec) {
    if (err) *err = {ec.value(), ec.message() + ": " + target};
    std::error_code ignored;
    // On any failure the temporary copy is removed and the target is left as it was.
    fs::remove(tmp, ignored);
    return false;
  }
  return true;
}

bool PublishMove(const std::string& source, const std::string& target) {
  if (!PublishCopy(source, target)) return false;
  std::error_code ignored;
  std::filesystem::remove(source, ignored);
  return true;
}

}  // namespace tovrak
