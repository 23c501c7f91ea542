// The store board on a terminal, for a monitoring system.
#pragma once

#include <cstdio>
#include <string>

namespace tovrak {

// Exit codes of the headless board (Tovrak --board [YYYY/MM/DD]).
enum BoardExit : int {
  kBoardAllWell = 0,     // no store is red
  kBoardSomeFailed = 1,  // at least one store is red
  kBoardBadUsage = 2,    // not a date YYYY/MM/DD, or more arguments
  kBoardNoDatabase = 3,  // no connection to the headquarters database, or the query failed
};

// The headless board: reads the settings of the INI file beside the
// executable (nothing is written, the logs are not purged: it runs beside
// the service), connects to the headquarters database, prints the board of
// `date` (YYYY/MM/DD; empty: today) to `out` and returns a BoardExit. A
// failure is printed to `err`; a failed connection is also in the error log.
int PrintBoard(const std::string& date, std::FILE* out, std::FILE* err = stderr);

}  // namespace tovrak
