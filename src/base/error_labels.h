// Error-log labels written from more than one place. A label names the
// routine that failed in Tovrak.ERR (and in the warning box), where the
// operators look for it by name: it stays exactly as it is.
#pragma once

namespace tovrak {

// The timer's tick, also when the daily transfer fails inside it.
inline constexpr char kTimer1TimerLabel[] = "fmAutoSend_Timer1_Timer";
// Adding an entry to the activity log and to the window's grid of it.
inline constexpr char kWriteFGLogLabel[] = "fmAutoSend_WriteFGLog";

}  // namespace tovrak
