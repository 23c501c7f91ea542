/*
 * Checks and prepares the program's start-up. SingleInstance binds an abstract Unix socket whose
 * name is taken while the socket stays open, so a second copy asking for the same name is turned
 * away. InstanceName builds that name from the program name and a hash of the configuration
 * directory. DisplayProblem probes whether the X display named by DISPLAY accepts a connection
 * before a window is tried. Main takes the instance first, then sets the working directory, makes
 * the LOG directory and loads the global settings.
 */
#include "service/startup.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/app_info.h"
#include "base/errors.h"
#include "base/file_system.h"
#include "base/global_settings.h"
#include "base/logs.h"
#include "base/paths.h"

namespace tovrak {

// The socket is held for the object's life; closing it frees the name for the next copy.
SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);
}

bool SingleInstance::Acquire(const std::string& programName) {
  // A second call on an object that already holds the socket keeps it and succeeds.
  if (fd_ >= 0) return true;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // cannot tell: better to run than to never start
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string name = "tovrak-single-instance:" + programName;
  // Abstract name: a leading NUL, no file in the file system.
  const size_t len = std::min(name.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, name.data(), len);
  // The length counts the leading NUL and the name, with no terminator; a longer name is cut to
  // fit sun_path less one byte.
  const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0) {
    // Only EADDRINUSE means another process holds the name; any other bind failure lets the
    // program run.
    const bool taken = errno == EADDRINUSE;
    ::close(fd);
    return !taken;
  }
  fd_ = fd;
  return true;
}

std::string InstanceName() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::weakly_canonical(ConfigDirectory(), ec);
  // When the directory cannot be made canonical, its path is hashed as it stands.
  if (ec) dir = ConfigDirectory();
  // FNV-1a: a path can be longer than a socket name may be.
  std::uint64_t hash = 14695981039346656037ull;
  // Each configuration directory gives its own name, so copies working on different directories
  // can run side by side.
  for (unsigned char c : dir.string()) hash = (hash ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return App().exeName + ":" + hex;
}

namespace {
// Connects `fd` to `addr`, waiting up to `ms`; closes fd.
bool ConnectsWithin(int fd, const sockaddr* addr, socklen_t size, int ms) {
  bool ok = ::connect(fd, addr, size) == 0;
  // A nonblocking connect returns EINPROGRESS; it succeeds only if poll reports the socket
  // writable within `ms` and SO_ERROR is then zero.
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    ok = ::poll(&p, 1, ms) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
         err == 0;
  }
  ::close(fd);
  return ok;
}

bool LocalAnswers(const std::string& path, bool abstract) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;  // an abstract name starts with a NUL
  const size_t len = std::min(path.size(), sizeof(addr.sun_path) - 1 - offset);
  std::memcpy(addr.sun_path + offset, path.data(), len);
  // A path name counts one more byte for its terminator; an abstract name does not.
  const socklen_t size =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + len + (abstract ? 0 : 1));
  return ConnectsWithin(fd, reinterpret_cast<sockaddr*>(&addr), size, 3000);
}

bool TcpAnswers(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* a = found; a && !ok; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0) ok = ConnectsWithin(fd, a->ai_addr, a->ai_addrlen, 3000);
  }
  ::freeaddrinfo(found);
  return ok;
}
}  // namespace

bool DisplayAnswers(const std::string& display) {
  // DISPLAY reads as host:number.screen: ":0.0" gives an empty host and number "0", while
  // "remote:10" probes TCP port 6010.
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.size() > 5 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // A host starting with '/' is a socket path, connected up to the display number.
  if (!host.empty() && host[0] == '/')
    return LocalAnswers(display.substr(0, colon + 1 + number.size()), false);
  if (host.empty() || host == "unix") {
    const std::string socketPath = "/tmp/.X11-unix/X" + number;
    // A local display's socket is tried in the abstract namespace first, then as a file.
    return LocalAnswers(socketPath, true) || LocalAnswers(socketPath, false);
  }
  return TcpAnswers(host, 6000 + std::stoi(number));
}

std::string DisplayProblem() {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  // A chosen platform plugin or a Wayland session counts as enough; no probe is made.
  if (!env("QT_QPA_PLATFORM").empty() || !env("WAYLAND_DISPLAY").empty()) return {};
  const std::string display = env("DISPLAY");
  if (!display.empty() && DisplayAnswers(display)) return {};
  return "無法連線到顯示器 DISPLAY=" + display +
         "; 請改用 QT_QPA_PLATFORM=offscreen 或 headless 版本";
}

StartResult Main(SingleInstance& instance) {
  if (!instance.Acquire(InstanceName())) return StartResult::AlreadyRunning;
  try {
    ErrorInfo err;
    // Each failure is thrown so that the one catch reports it under "sub_Main" and returns Failed.
    if (!SetCurrentDirectory(App().path, &err)) throw Error(err.number, err.description);
    const std::string logDir = App().path + kPathSep + "LOG";
    if (!DirExists(logDir) && !MakeDirectory(logDir, &err))
      throw Error(err.number, err.description);
    InitGlobal(App().exeName + ".INI", ConfigDirectory(), App().path);
    return StartResult::Ok;
  } catch (...) {
    ReportError("sub_Main", CurrentError());
    return StartResult::Failed;
  }
}

}  // namespace tovrak
