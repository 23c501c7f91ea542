// Start-up of the program before its window exists.
#pragma once

#include <string>

namespace tovrak {

// Holds the machine-wide "this program runs" mark for as long as it lives:
// an abstract local socket named after the program (InstanceName), which the
// system drops when the process ends in any way, so a crash never blocks the
// next start.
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

// The name of this program's mark: the executable's name and a hash of the
// INI's directory (made absolute, links resolved). Two programs with the same
// INI exclude each other, whichever build they are; two configurations (each
// instance of the service template, say) each run once.
std::string InstanceName();

enum class StartResult { Ok, AlreadyRunning, Failed };

// What a second start says (on standard error, and in a box where a
// display shows one) before it ends with kAlreadyRunningExit.
inline constexpr char kAlreadyRunningMessage[] = "另一個 Tovrak 已在執行";
inline constexpr int kAlreadyRunningExit = 1;
// The exit code when the window has no display to open on.
inline constexpr int kNoDisplayExit = 1;

// Whether the X server that `display` names (DISPLAY's form:
// [host]:number[.screen]) accepts a connection: a local one on its socket,
// a remote one on TCP port 6000 + number (3 seconds at most).
bool DisplayAnswers(const std::string& display);
// Why the window build cannot open its window, or empty when it can try:
// only where Qt picks its platform itself (no QT_QPA_PLATFORM, no Wayland)
// and DISPLAY is empty or names an X server that does not answer, which
// would otherwise abort the program inside the toolkit.
std::string DisplayProblem();

// Main, steps 1-4: ends at once (AlreadyRunning) when another instance runs;
// makes the program's directory current, creates its "LOG" directory and
// fills GlobalSettings from "<exe>.INI" in ConfigDirectory(), the logs in
// the program's directory. A failure is reported with
// ReportError("sub_Main") and gives Failed. `instance` keeps the mark.
StartResult Main(SingleInstance& instance);

}  // namespace tovrak
