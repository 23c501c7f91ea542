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
//
// Test only: when the environment variable TOVRAK_TEST_CLOCK_OFFSET_FILE
// names a file, the system clock's Now() adds the whole number of seconds
// that file holds (re-read at most every 200 ms; missing or not a number:
// 0), so that an end-to-end run can move a running program's wall clock,
// e.g. to just before POTime of another day. Monotonic() and Sleep() are
// never moved. No installed program sets the variable.
Clock& GetClock();
// Installs `clock` (not owned; must outlive its use); nullptr restores the system clock.
void SetClock(Clock* clock);

// Sleeps on the clock in use for seconds * 1000 milliseconds, fraction
// dropped. No events run.
void WaitSeconds(float seconds);

}  // namespace tovrak
