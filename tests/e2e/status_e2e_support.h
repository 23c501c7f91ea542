// What the end-to-end tests of the status page share: waiting for the
// health check to give an answer (and a free port for the listener).
#pragma once

#include <httplib.h>

#include <string>

#include "support/free_port.h"

namespace tovrak::test {

struct HealthAnswer {
  int status = 0;  // 0: no answer
  std::string body;
};
// Asks /healthz every half second until it answers `status`, for up to
// `seconds`; the last answer.
HealthAnswer WaitForHealth(httplib::Client& client, int status, int seconds);

}  // namespace tovrak::test
