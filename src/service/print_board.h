// The store board on a terminal, for a monitoring system.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "board/store_board.h"

namespace tovrak {

// Exit codes of the headless board (Tovrak --board [YYYY/MM/DD]). A store
// that failed outweighs one that sent nothing or is late: 1 when both.
enum BoardExit : int {
  kBoardAllWell = 0,      // no store failed, sent nothing or is late
  kBoardSomeFailed = 1,   // at least one store is red
  kBoardBadUsage = 2,     // not a date YYYY/MM/DD, an unknown format, or more arguments
  kBoardNoDatabase = 3,   // no connection to the headquarters database, or the query failed
  kBoardSomeMissing = 4,  // none failed, but a store sent nothing yet or is late
};

// How --board prints: text lines of at most 100 columns for a person; CSV
// (UTF-8, a header line, a row per store) or one JSON object for a script.
enum class BoardFormat { Text, Csv, Json };

// "text", "csv", "json"; nothing for any other name.
std::optional<BoardFormat> BoardFormatNamed(const std::string& name);

// The board in `format`, rows trouble first (SortByTrouble), each line
// without its line end.
std::vector<std::string> BoardOutput(const StoreBoard& board, BoardFormat format);

// The exit code of a board that was read: kBoardSomeFailed, kBoardSomeMissing or kBoardAllWell.
int BoardExitCode(const StoreBoard& board);

// The headless board: reads the settings of the INI file beside the
// executable (nothing is written, the logs are not purged: it runs beside
// the service), connects to the headquarters database, prints the board of
// `date` (YYYY/MM/DD; empty: today) to `out` and returns a BoardExit. A
// failure, with the server's reason (never the password), is printed to `err`.
int PrintBoard(const std::string& date, std::FILE* out, std::FILE* err = stderr,
               BoardFormat format = BoardFormat::Text);

}  // namespace tovrak
