// The file system seam on POSIX (Linux).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/file_names.h"
#include "base/file_system.h"

namespace tovrak {

namespace {

bool Fail(ErrorInfo* err, int e) {
  if (err) *err = ErrnoError(e);
  return false;
}

FileTime ModifiedOf(const struct stat& st) {
  const auto since =
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return FileTime(std::chrono::duration_cast<FileTime::duration>(since));
}

// Writes all of `bytes`; 0, or the errno of the failed write.
int WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

DateTime LocalDateTime(FileTime t) {
  return DateTime::FromTimeT(static_cast<std::time_t>(
      std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count()));
}

namespace {
// Calls `take` with the name and status of every entry of `dir` that the
// system can stat (following links), "." and ".." left out. False when the
// directory cannot be read.
template <typename Take>
bool ReadDirectory(const std::string& dir, ErrorInfo* err, Take take) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    Fail(err, errno);
    return false;
  }
  const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st;
    if (name != "." && name != ".." && ::stat((prefix + name).c_str(), &st) == 0) take(name, st);
    errno = 0;
  }
  const int readErr = errno;
  ::closedir(d);
  if (readErr != 0) {
    Fail(err, readErr);
    return false;
  }
  return true;
}
}  // namespace

std::optional<std::vector<FileEntry>> ListFiles(const std::string& dir, ErrorInfo* err) {
  std::vector<FileEntry> files;
  const bool read = ReadDirectory(dir, err, [&](const std::string& name, const struct stat& st) {
    if (name[0] != '.' && S_ISREG(st.st_mode))
      files.push_back({name, static_cast<long long>(st.st_size), ModifiedOf(st)});
  });
  if (!read) return std::nullopt;
  std::sort(files.begin(), files.end(),
            [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
  return files;
}

std::optional<std::vector<DirEntry>> ListEntries(const std::string& dir, ErrorInfo* err) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    Fail(err, errno);
    return std::nullopt;
  }
  const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
  std::vector<DirEntry> entries;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st;
    if (name != "." && name != ".." && ::lstat((prefix + name).c_str(), &st) == 0) {
      if (S_ISREG(st.st_mode))
        entries.push_back({name, EntryKind::kFile, static_cast<long long>(st.st_size)});
      else
        entries.push_back({name, S_ISLNK(st.st_mode) ? EntryKind::kLink : EntryKind::kOther, 0});
    }
    errno = 0;
  }
  const int readErr = errno;
  ::closedir(d);
  if (readErr != 0) {
    Fail(err, readErr);
    return std::nullopt;
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

std::optional<std::vector<std::string>> ListDirectories(const std::string& dir, ErrorInfo* err) {
  std::vector<std::string> dirs;
  const bool read = ReadDirectory(dir, err, [&](const std::string& name, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) dirs.push_back(name);
  });
  if (!read) return std::nullopt;
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

std::optional<FileInfo> GetFileInfo(const std::string& path, ErrorInfo* err) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    Fail(err, errno);
    return std::nullopt;
  }
  return FileInfo{static_cast<long long>(st.st_size), ModifiedOf(st)};
}

bool DirExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ExecutablePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

bool MakeDirectory(const std::string& path, ErrorInfo* err) {
  if (path.empty()) return Fail(err, ENOENT);
  // Each prefix ending before a separator, then the whole path.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (::mkdir(part.c_str(), 0777) != 0) {  // the umask decides, as for any new directory
      const int e = errno;
      if (e != EEXIST || !DirExists(part)) return Fail(err, e);
    }
    if (end == std::string::npos) return true;
  }
}

bool RenameFile(const std::string& from, const std::string& to, ErrorInfo* err) {
  return ::rename(from.c_str(), to.c_str()) == 0 || Fail(err, errno);
}

bool RemoveFile(const std::string& path, ErrorInfo* err) {
  return ::unlink(path.c_str()) == 0 || Fail(err, errno);
}

bool SetCurrentDirectory(const std::string& path, ErrorInfo* err) {
  return ::chdir(path.c_str()) == 0 || Fail(err, errno);
}

void FileCloser::operator()(std::FILE* f) const { std::fclose(f); }

namespace {
// An open descriptor of the regular file `path` for reading, or -1 with
// `e` set. O_NONBLOCK: opening a FIFO must not wait for a writer.
int OpenRegular(const std::string& path, Links links, ErrorInfo& e) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::kRefuse ? O_NOFOLLOW : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    const int code = errno;
    e = code == ELOOP && links == Links::kRefuse ? ErrorInfo{kNotRegularFile, "Is a symbolic link"}
                                                 : ErrnoError(code);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    e = {kNotRegularFile, "Not a regular file"};
    ::close(fd);
    return -1;
  }
  // A regular file never waits; reads stay plain blocking reads.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}
}  // namespace

InputFile OpenForReading(const std::string& path, ErrorInfo* err, Links links) {
  ErrorInfo e;
  const int fd = OpenRegular(path, links, e);
  if (fd < 0) {
    if (err) *err = e;
    return nullptr;
  }
  InputFile f(::fdopen(fd, "rb"));
  if (!f) {
    Fail(err, errno);
    ::close(fd);
  }
  return f;
}

std::optional<std::string> ReadFileBytes(const std::string& path, ErrorInfo* err) {
  InputFile f = OpenForReading(path, err);
  if (!f) return std::nullopt;
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, n);
  if (std::ferror(f.get())) {
    Fail(err, EIO);
    return std::nullopt;
  }
  return out;
}

bool AppendFileBytes(const std::string& path, std::string_view bytes, ErrorInfo* err) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(err, errno);
  if (const int e = WriteAll(fd, bytes)) {
    ::close(fd);
    return Fail(err, e);
  }
  return ::close(fd) == 0 || Fail(err, errno);
}

namespace {
// The path that links starting at `path` end in (itself when it is no
// link); that path need not exist. Empty, with `e` set, on a loop or an
// unreadable link.
std::string LinkTarget(const std::string& path, int& e) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::error_code ec;
    const std::filesystem::path to = std::filesystem::read_symlink(at, ec);
    if (ec) {
      e = ec.value();
      return {};
    }
    at = to.is_absolute() ? to.string() : (std::filesystem::path(at).parent_path() / to).string();
  }
  e = ELOOP;
  return {};
}
}  // namespace

bool WriteFileBytesAtomic(const std::string& path, std::string_view bytes, ErrorInfo* err,
                          mode_t newMode) {
  int e = 0;
  const std::string target = LinkTarget(path, e);
  if (target.empty()) return Fail(err, e);
  struct stat old;
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  // The temporary file lies beside the target so that the rename stays on one file system.
  const std::string tmp = target + ".tmp" + std::to_string(::getpid());
  // A replacement is made for its owner alone until it has the owner and
  // mode of the file it replaces: a file with a secret is never more open.
  const int fd =
      ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, replacing ? 0600 : newMode);
  if (fd < 0) return Fail(err, errno);
  if (replacing) {
    // The owner first: changing it clears set-id bits that the mode then restores.
    // Only root may give a file away (EPERM otherwise): the writer's own it stays.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) e = errno;
    if (e == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) e = errno;
  }
  if (e == 0) e = WriteAll(fd, bytes);
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) e = errno;
  if (e == 0) return true;
  ::unlink(tmp.c_str());
  return Fail(err, e);
}

bool PublishCopy(const std::string& source, const std::string& target, ErrorInfo* err,
                 bool keepTime) {
  ErrorInfo e;
  const int in = OpenRegular(source, Links::kRefuse, e);
  if (in < 0) {
    if (err) *err = {e.number, e.description + ": " + DisplayPath(target)};
    return false;
  }
  struct stat st;
  ::fstat(in, &st);
  // A short name of its own, whatever the target's name: ".<name>.part<pid>"
  // would pass the system's limit for a name that is itself near it.
  const size_t slash = target.find_last_of('/');
  std::string tmp =
      (slash == std::string::npos ? "" : target.substr(0, slash + 1)) + ".part-XXXXXX";
  int out = ::mkostemp(tmp.data(), O_CLOEXEC);
  int code = out < 0 ? errno : 0;
  if (code == 0 && ::fchmod(out, st.st_mode & 0777) != 0) code = errno;
  char buf[65536];
  while (code == 0) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = errno;
    if (n <= 0) break;
    code = WriteAll(out, std::string_view(buf, static_cast<size_t>(n)));
  }
  ::close(in);
  if (code == 0 && keepTime) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0) code = errno;
  }
  // On disk before it replaces anything: a move deletes its source next.
  if (code == 0 && ::fsync(out) != 0) code = errno;
  if (out >= 0 && ::close(out) != 0 && code == 0) code = errno;
  if (code == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) code = errno;
  if (code == 0) return true;
  if (err) *err = {code, ErrnoError(code).description + ": " + DisplayPath(target)};
  if (out >= 0) ::unlink(tmp.c_str());
  return false;
}

bool PublishMove(const std::string& source, const std::string& target, ErrorInfo* err) {
  if (!PublishCopy(source, target, err)) return false;
  RemoveFile(source);
  return true;
}

}  // namespace tovrak
