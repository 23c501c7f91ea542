// What the cycle benchmarks share: a throw-away program directory with its
// logs and settings, the model pointed at the benchmark server, a clock
// whose waits cost nothing, stopwatch and memory readings, and the rows of
// the table that scripts/bench.sh prints.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/activity_log.h"
#include "base/clock.h"
#include "db/headquarters.h"
#include "shell/main_model.h"

namespace tovrak::bench {

// The system's time, but a Sleep that only runs `onSleep` (the world moving
// on during the wait) and returns: the fixed 3-second wait of a pass is left
// out of every figure.
class NoWaitClock : public Clock {
 public:
  DateTime Now() override;
  std::chrono::milliseconds Monotonic() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  void Sleep(std::chrono::milliseconds) override {
    if (onSleep) onSleep();
  }
  std::function<void()> onSleep;
};

// A program directory under /tmp (logs, INI, per-user settings), removed
// by the destructor, and `model` pointed at the server of
// TOVRAK_TEST_PGPORT with the incoming directory "<dir>/in". Installs the
// clock. Exits with a message when the port is not set.
class BenchEnv {
 public:
  BenchEnv();
  ~BenchEnv();
  BenchEnv(const BenchEnv&) = delete;
  BenchEnv& operator=(const BenchEnv&) = delete;

  // Opens the headquarters connection with ConnectServer (dialect, factory list); exits on failure.
  void Connect();
  // Runs a statement on the headquarters connection; exits with the statement when it is refused.
  void Exec(const std::string& sql);
  // The first column of the first row of `sql` on the headquarters connection, as a number.
  long QueryLong(const std::string& sql);

  std::string dir;
  std::string inDir;
  ActivityLog activity;
  Headquarters hq;
  ServiceState state;
  MainModel model{state};
  NoWaitClock clock;
};

std::string Port();
// Writes UTF-8 lines to `path` in CP950, each ended by CR LF.
void WriteCp950Lines(const std::string& path, const std::vector<std::string>& lines);
// Files directly in `dir`.
long CountFiles(const std::string& dir);

double SecondsSince(std::chrono::steady_clock::time_point t0);
// Resident memory of the process now, in kilobytes.
long CurrentRssKB();

// One row of the table: figure | measured | rate | ratio.
void Row(const std::string& figure, const std::string& measured, const std::string& rate,
         const std::string& ratio);
// printf into a string.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the program with `why` on stderr.
[[noreturn]] void Fail(const std::string& why);

}  // namespace tovrak::bench
