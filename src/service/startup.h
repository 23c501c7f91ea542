// Start-up of the program before its window exists.
#pragma once

#include <string>

namespace tovrak {

// Holds the machine-wide "this program runs" mark for as long as it lives:
// an abstract local socket named after the program, which the system drops
// when the process ends in any way, so a crash never blocks the next start.
class SingleInstance {
 public:
  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process now holds the mark; false when another holds it.
  bool Acquire(const std::string& programName);

 private:
  int fd_ = -1;
};

enum class StartResult { Ok, AlreadyRunning, Failed };

// Main, steps 1-4: ends at once (AlreadyRunning) when another instance runs;
// makes the executable's directory current, creates its "LOG" directory and
// fills GlobalSettings from "<exe>.INI". A failure is reported with
// ReportError("sub_Main") and gives Failed. `instance` keeps the mark.
StartResult Main(SingleInstance& instance);

}  // namespace tovrak
