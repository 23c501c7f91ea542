#include "service/headless.h"

#include <gtest/gtest.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "base/clock.h"
#include "service/service_control.h"
#include "service/service_state.h"

namespace tovrak {
namespace {

// Blocks the end signals for one test and takes back whatever is left
// pending, so no later test inherits them.
class EndSignals {
 public:
  EndSignals() {
    sigprocmask(SIG_SETMASK, nullptr, &old_);
    fd = BlockEndSignals();
  }
  ~EndSignals() {
    signalfd_siginfo info;
    while (::read(fd, &info, sizeof info) > 0) {
    }
    ::close(fd);
    sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  int fd = -1;

 private:
  sigset_t old_;
};

// The service's handlers, recorded; the tick asks to end the program at
// its fourth call.
class RecordingService : public ServiceControl {
 public:
  explicit RecordingService(ServiceState& s) : state(s) {}
  void AutoStart() override {
    calls += "S";
    state.startTimer = {0, false};
    state.tick = {1, true};
  }
  void Tick() override {
    calls += "T";
    if (calls.size() == 3) {
      // A pass: the tick off while it runs, on again at its end.
      state.tick = {0, false};
      state.tick = {1, true};
    }
    if (calls.size() == 5) ::kill(::getpid(), endSignal);
  }
  void Start() override {}
  void Pause() override {}
  void TransferOrdersOf(const std::string&) override {}
  bool HasConnection() const override { return true; }

  ServiceState& state;
  std::string calls;
  int endSignal = SIGTERM;
};

TEST(HeadlessTest, TheTimersRunUntilAnEndSignalThenTheLoopEndsWithZero) {
  SetClock(nullptr);  // the loop waits on the system's monotonic clock
  for (const int sig : {SIGTERM, SIGINT}) {
    EndSignals signals;
    ASSERT_GE(signals.fd, 0);
    ServiceState state;
    state.startTimer = {2, true};
    RecordingService service(state);
    service.endSignal = sig;
    EXPECT_EQ(RunHeadless(state, service, signals.fd), 0);
    EXPECT_EQ(service.calls, "STTTT") << sig;  // nothing after the end request
  }
}

TEST(HeadlessTest, AnEndRequestDuringARoutineEndsTheProcessAtItsNextEventsOrWaitWithZero) {
  // As the window's exit: nothing after that point runs (the server rolls
  // back what was not committed), and the exit code is 0.
  EXPECT_EXIT(
      {
        EndSignals signals;
        TerminalUi ui(signals.fd);
        ui.ProcessEvents();  // nothing pending: returns
        ::kill(::getpid(), SIGTERM);
        ui.ProcessEvents();
        ::usleep(10000);  // past the interval between two looks
        ui.ProcessEvents();
        std::exit(3);
      },
      testing::ExitedWithCode(0), "");
  // The waits (the size check's 3 seconds) end at once too.
  EXPECT_EXIT(
      {
        EndSignals signals;
        TerminalClock clock(signals.fd);
        clock.Sleep(std::chrono::milliseconds(1));
        ::kill(::getpid(), SIGTERM);
        clock.Sleep(std::chrono::hours(1));
        std::exit(3);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tovrak
