// The clock seam: every "now" and every sleep of the program goes through
// here, so that tests can move time by hand instead of waiting.
#pragma once

#include <chrono>

#include "base/datetime.h"

namespace tovrak {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;  // local date and time
  virtual void Sleep(std::chrono::milliseconds ms) = 0;
  // Milliseconds from an arbitrary start on a clock that never jumps with
  // the wall clock: for measuring how long something has lasted.
  virtual std::chrono::milliseconds Monotonic() = 0;
};

// The clock in use: the system clock unless a test installed another.
Clock& GetClock();
// Installs `clock` (not owned; must outlive its use); nullptr restores the system clock.
void SetClock(Clock* clock);

// Sleeps on the clock in use for seconds * 1000 milliseconds, fraction
// dropped. No events run.
void WaitSeconds(float seconds);

}  // namespace tovrak
