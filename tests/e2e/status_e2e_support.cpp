/*
 * Polls /healthz every half second until it gives the wanted status or the time runs out, and
 * returns the last answer either way.
 */
#include "status_e2e_support.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tovrak::test {

HealthAnswer WaitForHealth(httplib::Client& client, int status, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  HealthAnswer last;
  for (;;) {
    if (auto res = client.Get("/healthz"))
      last = {res->status, res->body};
    else
      last = {0, "no answer"};
    // The deadline is checked after each request, so the answer returned on timeout is fresh.
    if (last.status == status || std::chrono::steady_clock::now() > end) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

}  // namespace tovrak::test
