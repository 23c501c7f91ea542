// A loopback port for a listener a test (or a bench) starts itself.
#pragma once

namespace tovrak::test {

// A TCP port on 127.0.0.1 that nobody listens on at the moment of the
// call (the system's choice of a free one).
int FreeLoopbackPort();

}  // namespace tovrak::test
