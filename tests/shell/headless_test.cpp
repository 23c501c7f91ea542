#include "shell/headless.h"

#include <gtest/gtest.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "base/clock.h"
#include "shell/main_model.h"
#include "shell/service_control.h"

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

// The window's handlers as the scheduler keeps them, recorded; the tick
// asks to end the program at its fourth call.
class RecordingService : public ServiceControl {
 public:
  explicit RecordingService(MainModel& m) : model(m) {}
  void TimerStart_Timer() override {
    calls += "S";
    model.TimerStart = {0, false};
    model.Timer1 = {1, true};
  }
  void Timer1_Timer() override {
    calls += "T";
    if (calls.size() == 3) {
      // A pass: the tick off while it runs, on again at its end.
      model.Timer1 = {0, false};
      model.Timer1 = {1, true};
    }
    if (calls.size() == 5) ::kill(::getpid(), endSignal);
  }
  void cmdStart_Click() override {}
  void cmdStop_Click() override {}
  void WriteOrderByDate(const std::string&) override {}
  bool HasConnection() const override { return true; }

  MainModel& model;
  std::string calls;
  int endSignal = SIGTERM;
};

TEST(HeadlessTest, TheTimersRunUntilAnEndSignalThenTheLoopEndsWithZero) {
  SetClock(nullptr);  // the loop waits on the system's monotonic clock
  for (const int sig : {SIGTERM, SIGINT}) {
    EndSignals signals;
    ASSERT_GE(signals.fd, 0);
    MainModel model;
    model.TimerStart = {2, true};
    RecordingService service(model);
    service.endSignal = sig;
    EXPECT_EQ(RunHeadless(model, service, signals.fd), 0);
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
