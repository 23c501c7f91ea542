#include "service/startup.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/app_info.h"
#include "base/errors.h"
#include "base/file_system.h"
#include "base/global_settings.h"
#include "base/logs.h"
#include "base/paths.h"

namespace tovrak {

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);
}

bool SingleInstance::Acquire(const std::string& programName) {
  if (fd_ >= 0) return true;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // cannot tell: better to run than to never start
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string name = "tovrak-single-instance:" + programName;
  // Abstract name: a leading NUL, no file in the file system.
  const size_t len = std::min(name.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, name.data(), len);
  const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0) {
    const bool taken = errno == EADDRINUSE;
    ::close(fd);
    return !taken;
  }
  fd_ = fd;
  return true;
}

StartResult Main(SingleInstance& instance) {
  if (!instance.Acquire(App().exeName)) return StartResult::AlreadyRunning;
  try {
    ErrorInfo err;
    if (!SetCurrentDirectory(App().path, &err)) throw Error(err.number, err.description);
    const std::string logDir = App().path + kPathSep + "LOG";
    if (!DirExists(logDir) && !MakeDirectory(logDir, &err))
      throw Error(err.number, err.description);
    InitGlobal(App().exeName + ".INI", App().path);
    return StartResult::Ok;
  } catch (...) {
    ReportError("sub_Main", CurrentError());
    return StartResult::Failed;
  }
}

}  // namespace tovrak
