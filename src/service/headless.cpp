#include "service/headless.h"

#include <poll.h>
#include <sys/signalfd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/activity_log.h"
#include "base/app_info.h"
#include "base/clock.h"
#include "base/date_format.h"
#include "base/errors.h"
#include "base/logs.h"
#include "service/activity_fold.h"
#include "service/service_control.h"
#include "service/service_start.h"

namespace tovrak {

using Ms = std::chrono::milliseconds;

int BlockEndSignals(sigset_t* mask) {
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGINT);
  sigaddset(&endSignals, SIGTERM);
  // A closed terminal or a supervisor's hang-up ends the program as SIGTERM does.
  sigaddset(&endSignals, SIGHUP);
  sigprocmask(SIG_BLOCK, &endSignals, nullptr);
  // A reader of the standard output that went away (`Tovrak | head`) makes
  // the write fail, not the program: the activity still reaches the trace
  // log and the application log.
  std::signal(SIGPIPE, SIG_IGN);
  if (mask) *mask = endSignals;
  return signalfd(-1, &endSignals, SFD_CLOEXEC | SFD_NONBLOCK);
}

bool EndSignalPending(int endFd) {
  if (endFd < 0) return false;
  pollfd p{endFd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

namespace {

// The activity printer of the running loop: what it still counts goes out
// before the process ends.
FoldingPrinter* endPrinter = nullptr;

// The program ends where it stands, as after the window's exit: what is
// not committed is rolled back by the server when the session ends.
[[noreturn]] void EndNow() {
  if (endPrinter) endPrinter->PrintAll();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace

void TerminalUi::ProcessEvents() {
  // Long imports let events run after every line: look at the descriptor
  // every few milliseconds only (a real, not a test, clock: this is a cost).
  const auto now = std::chrono::steady_clock::now();
  if (now - lastLook_ < std::chrono::milliseconds(5)) return;
  lastLook_ = now;
  if (EndSignalPending(endFd_)) EndNow();
}

void TerminalClock::Sleep(std::chrono::milliseconds ms) {
  if (endFd_ < 0) return clock_.Sleep(ms);
  const auto end = std::chrono::steady_clock::now() + ms;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now()).count();
    pollfd p{endFd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max<long>(0, left))) > 0) EndNow();
    if (left <= 0 || std::chrono::steady_clock::now() >= end) return;
  }
}

void PrintActivity(const ActivityEntry& e) {
  std::printf("%s  %s  %s\n", e.time.c_str(), e.type.c_str(), e.message.c_str());
  std::fflush(stdout);
}

namespace {

// A timer of the service as a deadline: armed when its state is enabled with an
// interval, re-armed when the interval changes, disarmed when disabled.
struct Deadline {
  bool armed = false;
  int interval = 0;
  Ms due{0};

  void Follow(const TimerState& t, Ms now) {
    if (!t.enabled || t.interval <= 0) {
      armed = false;
    } else if (!armed || interval != t.interval) {
      armed = true;
      interval = t.interval;
      due = now + Ms(t.interval);
    }
  }
  bool Due(Ms now) const { return armed && now >= due; }
};

}  // namespace

void StartUpHeadless(ServiceState& state) {
  state.status.caption = VersionText();
  try {
    LoadServiceSettings(state);
  } catch (...) {
    LogError("fmAutoSend_InitParam", CurrentError());
  }
  ArmAutoStart(state);
}

int RunHeadless(ServiceState& state, ServiceControl& service, int endFd, FoldingPrinter* printer) {
  Clock& clock = GetClock();
  endPrinter = printer;
  Deadline start, tick;
  std::string shown;
  for (;;) {
    Ms now = clock.Monotonic();
    // One timer runs the automatic start and its retries, as in the window.
    start.Follow(state.startTimer.enabled ? state.startTimer : state.retryTimer, now);
    tick.Follow(state.tick, now);
    if (state.status.caption != shown) {
      shown = state.status.caption;
      if (!shown.empty())
        std::fprintf(stderr, "%s  %s\n", FormatDate(clock.Now(), "YYYY/MM/DD HH:mm:SS").c_str(),
                     shown.c_str());
    }

    int wait = -1;
    for (const Deadline* d : {&start, &tick})
      if (d->armed) {
        const long left = std::max<long>(0, (d->due - now).count());
        wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
      }
    // Counts held back are looked at every second, paused or not.
    if (printer && printer->Pending() && (wait < 0 || wait > 1000)) wait = 1000;
    pollfd p{endFd, POLLIN, 0};
    ::poll(&p, endFd >= 0 ? 1 : 0, wait);
    if (printer) printer->PrintDue(FormatDate(clock.Now(), "YYYY/MM/DD HH:mm:SS"));
    if (EndSignalPending(endFd)) {  // between passes: nothing is under way
      if (printer) printer->PrintAll();
      endPrinter = nullptr;
      return 0;
    }

    now = clock.Monotonic();
    if (start.Due(now)) {
      service.AutoStart();
      start.due = clock.Monotonic() + Ms(start.interval);
    } else if (tick.Due(now)) {
      service.Tick();
      // Counted from the end of the handler: a pass's end re-arms the tick.
      tick.due = clock.Monotonic() + Ms(tick.interval);
    }
  }
}

}  // namespace tovrak
