#include "service/bounded_http_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace tovrak {

namespace {

using Steady = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// Waits until `fd` is ready for `events`; false when `deadline` passes
// first or `wake` becomes readable (an interruption).
bool WaitFor(int fd, short events, int wake, Steady::time_point deadline) {
  for (;;) {
    const long long left =
        std::max<long long>(0, std::chrono::duration_cast<Ms>(deadline - Steady::now()).count());
    pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(p, 2, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || p[1].revents != 0) return false;
    return true;  // ready, or hung up or failed: the read or send says which
  }
}

void AddressOf(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  auto* sa = reinterpret_cast<sockaddr*>(&addr);
  if ((peer ? ::getpeername(sock, sa, &len) : ::getsockname(sock, sa, &len)) != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  }
  ip = text;
}

// One connection: reads end at the request's deadline, writes at the
// answer's, both at an interruption.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int sock, int wake, Ms answerTime)
      : sock_(sock), wake_(wake), answerTime_(answerTime) {}

  bool Buffered() const { return off_ < size_; }
  // A new request is read from now on, until `readBy`.
  void NextRequest(Steady::time_point readBy) {
    readBy_ = readBy;
    answering_ = false;
  }

  bool is_readable() const override { return Buffered() || WaitFor(sock_, POLLIN, wake_, readBy_); }
  bool is_writable() const override {
    // The answer's time runs from its first byte.
    if (!answering_) {
      answering_ = true;
      writeBy_ = Steady::now() + answerTime_;
    }
    return WaitFor(sock_, POLLOUT, wake_, writeBy_);
  }
  ssize_t read(char* ptr, size_t size) override {
    if (!Buffered()) {
      if (!WaitFor(sock_, POLLIN, wake_, readBy_)) return -1;
      ssize_t n;
      do n = ::recv(sock_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      off_ = 0;
      size_ = static_cast<size_t>(n);
    }
    const size_t k = std::min(size, size_ - off_);
    std::memcpy(ptr, buffer_ + off_, k);
    off_ += k;
    return static_cast<ssize_t>(k);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(sock_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  const int sock_;
  const int wake_;
  const Ms answerTime_;
  Steady::time_point readBy_{};
  mutable bool answering_ = false;
  mutable Steady::time_point writeBy_{};
  char buffer_[4096];
  size_t off_ = 0;
  size_t size_ = 0;
};

}  // namespace

BoundedHttpServer::BoundedHttpServer(Ms requestTime, Ms answerTime, Ms idleTime,
                                     int requestsPerConnection)
    : requestTime_(requestTime),
      answerTime_(answerTime),
      idleTime_(idleTime),
      requestsPerConnection_(std::max(1, requestsPerConnection)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

BoundedHttpServer::~BoundedHttpServer() {
  if (wake_ >= 0) ::close(wake_);
}

void BoundedHttpServer::Interrupt() {
  interrupted_ = true;
  // Never read: it stays readable for every wait from now on.
  const std::uint64_t one = 1;
  if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
    // Without it the waits end at their deadlines instead.
  }
}

// Replaces the library's own loop over a connection's requests, whose
// waits restart with every byte a client sends.
bool BoundedHttpServer::process_and_close_socket(socket_t sock) {
  bool ok = false;
  DeadlineStream stream(sock, wake_, answerTime_);
  for (int i = 0; i < requestsPerConnection_ && !interrupted_; ++i) {
    // A kept-alive connection waits for its next request's first byte.
    if (i > 0 && !stream.Buffered() && !WaitFor(sock, POLLIN, wake_, Steady::now() + idleTime_))
      break;
    stream.NextRequest(Steady::now() + requestTime_);
    bool closed = false;
    ok = process_request(stream, i + 1 == requestsPerConnection_, closed, nullptr);
    if (!ok || closed) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace tovrak
