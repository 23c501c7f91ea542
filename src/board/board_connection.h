// The board's own connection to the headquarters database: the window's
// board tab and the status page read the board beside the service's
// connection, never on it.
#pragma once

#include <memory>

namespace tovrak {

class Connection;
struct Settings;

// The longest a board statement may run, in seconds: a lock held elsewhere
// may delay the board, never the service for long.
inline constexpr int kBoardSeconds = 30;

// Opens a connection to the headquarters database of `settings`, as
// ConnectServer opens the service's, but with a statement limit of at most
// kBoardSeconds. `letEventsRun` false for a thread other than the window's:
// its waits then never run the window's events. Throws Error when it
// cannot be opened; nothing is logged (the reader says why).
std::unique_ptr<Connection> OpenBoardConnection(const Settings& settings, bool letEventsRun = true);

}  // namespace tovrak
