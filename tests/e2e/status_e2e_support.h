// What the end-to-end tests of the status page share: a free port for the
// program's listener, and waiting for the health check to give an answer.
#pragma once

#include <httplib.h>

#include <string>

namespace tovrak::test {

// A loopback port nobody listens on at the moment of the call.
int FreeLoopbackPort();

struct HealthAnswer {
  int status = 0;  // 0: no answer
  std::string body;
};
// Asks /healthz every half second until it answers `status`, for up to
// `seconds`; the last answer.
HealthAnswer WaitForHealth(httplib::Client& client, int status, int seconds);

}  // namespace tovrak::test
