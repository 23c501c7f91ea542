// The status page's HTTP server: cpp-httplib's, with every connection bound
// in time. A client has a fixed time to send each request and to take its
// answer, whatever pace it trickles at, and Interrupt() ends every
// connection's wait at once, so that neither slow nor idle clients hold a
// worker for long or the program's end at all.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>

namespace tovrak {

class BoundedHttpServer : public httplib::Server {
 public:
  // `requestTime`: to send one request, line, headers and body, counted
  // from when a worker takes the connection up (on a kept-alive one, from
  // the first byte of the next request). `answerTime`: to take one answer.
  // `idleTime`: a kept-alive connection waiting for its next request.
  // `requestsPerConnection`: then the connection is closed.
  BoundedHttpServer(std::chrono::milliseconds requestTime, std::chrono::milliseconds answerTime,
                    std::chrono::milliseconds idleTime, int requestsPerConnection);
  ~BoundedHttpServer() override;
  BoundedHttpServer(const BoundedHttpServer&) = delete;
  BoundedHttpServer& operator=(const BoundedHttpServer&) = delete;

  // Every connection's read or write ends now and the connection closes
  // (a handler under way finishes, its answer is not sent); connections
  // taken up from now on are closed at once. For the end: not undone.
  void Interrupt();

 private:
  bool process_and_close_socket(socket_t sock) override;

  const std::chrono::milliseconds requestTime_;
  const std::chrono::milliseconds answerTime_;
  const std::chrono::milliseconds idleTime_;
  const int requestsPerConnection_;
  // Readable once interrupted: every wait of a connection polls it too.
  int wake_ = -1;
  std::atomic<bool> interrupted_{false};
};

}  // namespace tovrak
