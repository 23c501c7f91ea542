// What the service tells systemd when it runs as a unit of Type=notify: that
// it is ready, what it is doing, that it stops, and that its loop still
// lives (the watchdog). Each is a no-op without NOTIFY_SOCKET: the program
// runs unchanged without systemd.
#pragma once

#include <chrono>
#include <string>

namespace tovrak {

// Start-up is done (the settings are loaded, the loop is about to run).
void NotifyReady();
// A line for `systemctl status`; sent only when it differs from the last one.
void NotifyStatus(const std::string& text);
// The program ends.
void NotifyStopping();
// The program is alive. Sent at most once per half of the watchdog's
// interval (WATCHDOG_USEC for this process), so it may be called as often
// as events are processed; a no-op when the unit has no watchdog.
void NotifyWatchdog();
// How long the loop may wait between two NotifyWatchdog calls so that the
// watchdog never fires while the loop lives (a quarter of its interval);
// zero when there is no watchdog.
std::chrono::milliseconds WatchdogWakeUp();

}  // namespace tovrak
