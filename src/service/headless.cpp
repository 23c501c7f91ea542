#include "service/headless.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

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
#include "service/journal_lines.h"
#include "service/service_control.h"
#include "service/service_start.h"
#include "service/systemd_notify.h"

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

std::string Now() { return FormatDate(GetClock().Now(), "YYYY/MM/DD HH:mm:SS"); }

// The end signal waiting on `endFd`, taken: its name for the stop line.
std::string TakeEndSignal(int endFd) {
  signalfd_siginfo info{};
  if (::read(endFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return "?";
  switch (info.ssi_signo) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return std::to_string(info.ssi_signo);
  }
}

// The last line of a service that ends on request, and systemd told.
void SayStopped(int endFd) {
  NotifyStopping();
  PrintStopLine(kPriorityInfo, TakeEndSignal(endFd));
}

// The program ends where it stands, as after the window's exit: what is
// not committed is rolled back by the server when the session ends.
[[noreturn]] void EndNow(int endFd) {
  if (endPrinter) endPrinter->PrintAll();
  SayStopped(endFd);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace

void PrintStopLine(int priority, const std::string& why) {
  PrintLine(stderr, priority, Now(), "服務結束: " + why);
}

void TerminalUi::ProcessEvents() {
  // Long imports let events run after every line: look at the descriptor
  // every few milliseconds only (a real, not a test, clock: this is a cost).
  const auto now = std::chrono::steady_clock::now();
  if (now - lastLook_ < std::chrono::milliseconds(5)) return;
  lastLook_ = now;
  // A long import runs its lines here: the watchdog hears from it while
  // it goes on (only a call that never returns stays silent).
  NotifyWatchdog();
  if (EndSignalPending(endFd_)) EndNow(endFd_);
}

void TerminalUi::Warn(const std::string& title, const std::string& text) {
  if (!IsJournalStream(stderr)) return UiPort::Warn(title, text);
  PrintToJournal(stderr, kPriorityError, "[" + title + "] " + text);
}

void TerminalUi::Inform(const std::string& title, const std::string& text) {
  if (!IsJournalStream(stderr)) return UiPort::Inform(title, text);
  PrintToJournal(stderr, kPriorityInfo, "[" + title + "] " + text);
}

void TerminalClock::Sleep(std::chrono::milliseconds ms) {
  if (endFd_ < 0) return clock_.Sleep(ms);
  const auto end = std::chrono::steady_clock::now() + ms;
  // The daily transfer's minute is longer than a watchdog may be: the
  // wait wakes to say the program lives.
  const long wake = WatchdogWakeUp().count();
  for (;;) {
    NotifyWatchdog();
    long left = std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now()).count();
    if (wake > 0) left = std::min(left, wake);
    pollfd p{endFd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max<long>(0, left))) > 0) EndNow(endFd_);
    if (left <= 0 || std::chrono::steady_clock::now() >= end) return;
  }
}

void PrintActivity(const ActivityEntry& e) {
  PrintLine(stdout, ActivityPriority(e.type, e.message), e.time, e.type + "  " + e.message);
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

std::string ServiceStatusText(const ServiceState& state) {
  if (!state.running) return state.status.caption;
  // Another machine holds the directory: this one runs no pass.
  if (state.lease == LeaseState::Standby) return "待命 另一部主機處理中";
  std::string text = "執行中";
  if (!state.pass.LastCheckTime.empty()) text += " 上次檢查 " + state.pass.LastCheckTime;
  // During a pass, the files it handles; between passes, those left or new.
  const size_t waiting =
      state.busy ? state.pass.FileList.size() : static_cast<size_t>(state.filesWaiting);
  text += " 待轉檔案 " + std::to_string(waiting);
  return text;
}

int RunHeadless(ServiceState& state, ServiceControl& service, int endFd, FoldingPrinter* printer) {
  Clock& clock = GetClock();
  endPrinter = printer;
  Deadline start, tick;
  std::string shown;
  NotifyReady();
  for (;;) {
    // From the loop itself: it lives as long as it comes back here.
    NotifyWatchdog();
    NotifyStatus(ServiceStatusText(state));
    Ms now = clock.Monotonic();
    // One timer runs the automatic start and its retries, as in the window.
    start.Follow(state.startTimer.enabled ? state.startTimer : state.retryTimer, now);
    tick.Follow(state.tick, now);
    if (state.status.caption != shown) {
      shown = state.status.caption;
      if (!shown.empty()) PrintLine(stderr, StatusPriority(shown), Now(), shown);
    }

    int wait = -1;
    for (const Deadline* d : {&start, &tick})
      if (d->armed) {
        const long left = std::max<long>(0, (d->due - now).count());
        wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
      }
    // Counts held back are looked at every second, paused or not.
    if (printer && printer->Pending() && (wait < 0 || wait > 1000)) wait = 1000;
    // A paused or waiting service wakes for the watchdog too.
    if (const long wake = WatchdogWakeUp().count(); wake > 0 && (wait < 0 || wait > wake))
      wait = static_cast<int>(wake);
    pollfd p{endFd, POLLIN, 0};
    ::poll(&p, endFd >= 0 ? 1 : 0, wait);
    if (printer) printer->PrintDue(FormatDate(clock.Now(), "YYYY/MM/DD HH:mm:SS"));
    if (EndSignalPending(endFd)) {  // between passes: nothing is under way
      if (printer) printer->PrintAll();
      endPrinter = nullptr;
      SayStopped(endFd);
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
