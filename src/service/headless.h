// The service without a window: the service's timers run as deadlines on
// the monotonic clock, and the process waits on the end-signal descriptor
// between them. The activity log goes to standard output.
#pragma once

#include <signal.h>

#include <chrono>
#include <string>

#include "base/clock.h"
#include "base/ui_port.h"
#include "service/service_state.h"

namespace tovrak {

class ServiceControl;
class FoldingPrinter;
struct ActivityEntry;

// SIGINT, SIGTERM and SIGHUP blocked in the calling thread (call it before
// any other thread exists) and delivered as a readable descriptor instead;
// SIGPIPE ignored (a write to a closed pipe fails instead of ending the program);
// -1 when the descriptor cannot be made (the signals then stay blocked:
// use the mask with sigwait).
int BlockEndSignals(sigset_t* mask = nullptr);

// True when SIGINT or SIGTERM waits on `endFd`; never blocks.
bool EndSignalPending(int endFd);

// The user interface of a terminal. An end signal that arrives while a
// routine runs ends the process at the routine's next ProcessEvents, as
// the window's exit does: with exit code 0 and whatever it had not
// committed left to the server, which rolls it back when the session
// ends (a file is moved only after its import committed, so it stays).
// Warnings and messages go to standard error and never wait for an answer.
class TerminalUi : public UiPort {
 public:
  explicit TerminalUi(int endFd) : endFd_(endFd) {}
  void ProcessEvents() override;
  // As a terminal shows them; on the journal an error box's text is an
  // error, a message information.
  void Warn(const std::string& title, const std::string& text) override;
  void Inform(const std::string& title, const std::string& text) override;

 private:
  int endFd_;
  std::chrono::steady_clock::time_point lastLook_{};
};

// The clock in use when it is made (the system's), except that a wait ends
// the process at once, as ProcessEvents does, when an end signal arrives
// meanwhile. The program waits only outside an import's uncommitted work:
// the 3 seconds of the size check, the status panel's flash, the daily
// transfer's minute, so an end request never waits for them.
class TerminalClock : public Clock {
 public:
  explicit TerminalClock(int endFd) : endFd_(endFd), clock_(GetClock()) {}
  DateTime Now() override { return clock_.Now(); }
  std::chrono::milliseconds Monotonic() override { return clock_.Monotonic(); }
  void Sleep(std::chrono::milliseconds ms) override;

 private:
  int endFd_;
  Clock& clock_;
};

// One activity entry as a line "YYYY/MM/DD HH:MM:SS  type  message" on
// standard output, flushed at once ("<priority>type  message" when standard
// output is the journal).
void PrintActivity(const ActivityEntry& entry);

// The line "服務結束: <why>" on standard error: why the service ends.
void PrintStopLine(int priority, const std::string& why);

// What systemd shows of the service: "執行中 上次檢查 <time> 待轉檔案 <n>"
// while it runs (the files of the pass under way, or those the last pass
// left or saw arrive), "待命 …" while another machine holds the directory,
// else its status text.
std::string ServiceStatusText(const ServiceState& state);

// The start-up of the service without a window, as the window's load
// does it: the version as the status, the settings from the INI file (a
// failure goes to the error log and the defaults stay), the automatic
// start armed.
void StartUpHeadless(ServiceState& state);

// Runs the service until an end signal arrives on `endFd`: the state's
// start timer (or retry timer) and tick fire `service`'s AutoStart and
// Tick when their intervals have passed, counted from when each timer was
// enabled or last fired and its handler returned. A new status text is
// printed on standard error. Under systemd it says READY=1 when the loop
// starts, a new ServiceStatusText as STATUS=, WATCHDOG=1 from the loop
// (which then wakes at least every quarter of the watchdog's interval)
// and STOPPING=1 with the stop line at an end signal. With a `printer` (the activity log's), its
// counts go out when due, and every count still held goes out before the
// process ends (here or at an end request inside a routine). Returns the
// exit code, 0.
int RunHeadless(ServiceState& state, ServiceControl& service, int endFd,
                FoldingPrinter* printer = nullptr);

}  // namespace tovrak
