#include "base/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/cp950.h"

namespace tovrak {

namespace {
void Fail(ErrorInfo* err, int e) {
  if (err) *err = ErrnoError(e);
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

TextFileReader::TextFileReader(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) error_ = ErrnoError(errno);
}

TextFileReader::~TextFileReader() {
  if (file_) std::fclose(file_);
}

bool TextFileReader::Next(Line& line) {
  if (!file_) return false;
  raw_.clear();
  int c;
  bool any = false;
  while ((c = std::getc(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    raw_.push_back(static_cast<char>(c));
  }
  if (!any) return false;
  if (!raw_.empty() && raw_.back() == '\r') raw_.pop_back();
  line.number = ++number_;
  line.text = FromCp950(raw_);
  return true;
}

bool AppendCp950(const std::string& path, std::string_view utf8, ErrorInfo* err) {
  const std::string bytes = ToCp950(utf8);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    Fail(err, errno);
    return false;
  }
  if (const int e = WriteAll(fd, bytes)) {
    Fail(err, e);
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0) {
    Fail(err, errno);
    return false;
  }
  return true;
}

std::optional<std::string> ReadFileBytes(const std::string& path, ErrorInfo* err) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    Fail(err, errno);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) {
    Fail(err, EIO);
    return std::nullopt;
  }
  return out;
}

bool WriteFileBytesAtomic(const std::string& path, std::string_view bytes, ErrorInfo* err) {
  // The temporary file lies beside the target so that the rename stays on one file system.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    Fail(err, errno);
    return false;
  }
  if (const int e = WriteAll(fd, bytes)) {
    Fail(err, e);
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  const int syncErr = errno;
  if (::close(fd) != 0 || !synced) {
    Fail(err, synced ? errno : syncErr);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    Fail(err, errno);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool WriteFileCp950(const std::string& path, std::string_view utf8, ErrorInfo* err) {
  return WriteFileBytesAtomic(path, ToCp950(utf8), err);
}

}  // namespace tovrak
