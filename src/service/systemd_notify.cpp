/*
 * Sends systemd's notify messages. The watchdog interval is read once and then throttles the
 * keep-alives; repeated status lines are suppressed through a remembered last text.
 */
#include "service/systemd_notify.h"

#include <systemd/sd-daemon.h>

namespace tovrak {

namespace {

using Clock = std::chrono::steady_clock;

// The watchdog's interval, read once: systemd sets it before the program starts.
std::chrono::microseconds WatchdogInterval() {
  // Zero when the unit has no watchdog or this process is not the one it is set for.
  static const std::chrono::microseconds interval = [] {
    uint64_t usec = 0;
    return sd_watchdog_enabled(0, &usec) > 0 ? std::chrono::microseconds(usec)
                                             : std::chrono::microseconds(0);
  }();
  return interval;
}

}  // namespace

void NotifyReady() { sd_notify(0, "READY=1"); }

void NotifyStatus(const std::string& text) {
  static std::string last;
  if (text == last) return;
  last = text;
  sd_notify(0, ("STATUS=" + text).c_str());
}

void NotifyStopping() { sd_notify(0, "STOPPING=1"); }

void NotifyWatchdog() {
  const auto interval = WatchdogInterval();
  if (interval.count() == 0) return;
  static Clock::time_point last{};
  const auto now = Clock::now();
  // The first call always sends. After that, with an interval of 20 s, a keep-alive goes out at
  // most every 10 s.
  if (last != Clock::time_point{} && now - last < interval / 2) return;
  last = now;
  sd_notify(0, "WATCHDOG=1");
}

std::chrono::milliseconds WatchdogWakeUp() {
  const auto quarter =
      std::chrono::duration_cast<std::chrono::milliseconds>(WatchdogInterval() / 4);
  // For a 2 ms interval the quarter truncates to 0 ms; 1 ms is returned instead, so zero means
  // only "no watchdog".
  return quarter.count() == 0 && WatchdogInterval().count() > 0 ? std::chrono::milliseconds(1)
                                                                : quarter;
}

}  // namespace tovrak
