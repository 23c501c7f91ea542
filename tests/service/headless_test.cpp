#include "service/headless.h"

#include <gtest/gtest.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "base/activity_log.h"
#include "base/clock.h"
#include "service/activity_fold.h"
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

// Every pass says the same failure again: once on the terminal, then its count.
class RepeatingService : public RecordingService {
 public:
  RepeatingService(ServiceState& s, ActivityLog& log) : RecordingService(s), log_(log) {}
  void Tick() override {
    log_.Write("資料轉入", "PO訂單轉入失敗, 檔名:PO240506S012-1.txt");
    RecordingService::Tick();
  }
  ActivityLog& log_;
};

// Asked to end in its second pass, at the pass's next events.
class EndsInPass : public RepeatingService {
 public:
  EndsInPass(ServiceState& s, ActivityLog& log, TerminalUi& ui)
      : RepeatingService(s, log), ui_(ui) {}
  void Tick() override {
    RepeatingService::Tick();
    if (calls.size() == 3) {
      ::kill(::getpid(), SIGTERM);
      ::usleep(10000);  // past the interval between two looks
      ui_.ProcessEvents();
    }
  }
  TerminalUi& ui_;
};

// The service on the terminal, its activity on standard error, until it
// is asked to end inside a pass.
void EndInsideAPass() {
  EndSignals signals;
  ServiceState state;
  state.startTimer = {2, true};
  ActivityLog log;
  FoldingPrinter printer(stderr);
  log.Subscribe([&printer](const ActivityEntry& e) { printer.Print(e); });
  TerminalUi ui(signals.fd);
  EndsInPass service(state, log, ui);
  RunHeadless(state, service, signals.fd, &printer);
  std::exit(3);
}

TEST(HeadlessTest, RepeatedActivityIsPrintedOnceAndItsCountBeforeTheProgramEnds) {
  SetClock(nullptr);
  const std::string line = "資料轉入  PO訂單轉入失敗, 檔名:PO240506S012-1.txt";
  {  // ended between passes
    EndSignals signals;
    ServiceState state;
    state.startTimer = {2, true};
    ActivityLog log;
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    FoldingPrinter printer(out);
    log.Subscribe([&printer](const ActivityEntry& e) { printer.Print(e); });
    RepeatingService service(state, log);
    EXPECT_EQ(RunHeadless(state, service, signals.fd, &printer), 0);
    std::fclose(out);
    const std::string printed(text, size);
    std::free(text);
    EXPECT_EQ(service.calls, "STTTT");
    const size_t first = printed.find(line + "\n");
    ASSERT_NE(first, std::string::npos) << printed;
    EXPECT_NE(printed.find(line + " (重複 3 次,最後 ", first + 1), std::string::npos) << printed;
  }
  // Ended inside a pass: the count held back goes out before the process ends.
  EXPECT_EXIT(EndInsideAPass(), testing::ExitedWithCode(0),
              "PO240506S012-1.txt \\(重複 1 次,最後 ");
}

}  // namespace
}  // namespace tovrak
