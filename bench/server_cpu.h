// The CPU the benchmark server has used so far, read from /proc: its
// postmaster, every process it runs now, and those that have ended (their
// time is added to the postmaster's when it reaps them). Where the time of
// a figure goes: the server's work, the client's, or waiting.
#pragma once

namespace tovrak::bench {

// Seconds of CPU (user and system) of the server on TOVRAK_TEST_PGPORT; 0
// when its processes cannot be read.
double ServerCpuSeconds();
// Seconds of CPU (user and system) of this process, all its threads.
double OwnCpuSeconds();

}  // namespace tovrak::bench
