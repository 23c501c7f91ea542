// The service's control: the 30-second start timer, the one-second tick
// that runs the daily transfer check and, every check interval, a receive
// pass, and the start and pause commands. The window owns the timers and
// calls these handlers; the flags that keep work from overlapping live here,
// because a toolkit timer fires again inside any nested event loop.
#pragma once

#include <functional>

namespace tovrak {

class MainModel;

// What the scheduler drives; the defaults are the program's own routines.
struct ServiceHooks {
  std::function<bool(MainModel&)> connectServer;       // open the headquarters database
  std::function<void(MainModel&)> serviceWorking;      // one receive pass
  std::function<void(MainModel&)> dailyTransferCheck;  // orders to sales at POTime
};

class Scheduler {
 public:
  Scheduler(MainModel& model, ServiceHooks hooks);

  void TimerStart_Timer();  // the start timer fired
  void cmdStart_Click();    // "啟動服務"
  void cmdStop_Click();     // "暫停服務"
  void Timer1_Timer();      // the tick

  // Ticks since the last pass; kept across pause and start. Wider than the
  // old 16-bit counter, so any check interval is reached.
  long TickCount = 0;
  bool InCycle = false;

 private:
  MainModel& model_;
  ServiceHooks hooks_;
  bool inTick_ = false;   // a tick is running (it may let events run)
  bool inStart_ = false;  // a start is running (connecting may take seconds)
};

}  // namespace tovrak
