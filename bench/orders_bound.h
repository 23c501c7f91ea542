// A lower bound for the orders pass: the statements one pass sent,
// recorded, sent again file by file with the fewest round trips, on
// connections opened before the clock starts (one per database and
// worker), in pipeline mode. What the server must do for the pass at the
// least, in a few shapes of transactions, each measured on the server the
// pass ran on.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tovrak::bench {

// One order file's statements, by step, as the pass sent them.
struct FileStatements {
  std::string store;                     // the store's database; empty: headquarters only
  std::vector<std::string> lookups;      // headquarters: the store's database, the order's status
  std::vector<std::string> hqImport;     // headquarters: deletions, rows, stamps
  std::vector<std::string> storeImport;  // the store: what headquarters took, again
  std::vector<std::string> planReads;    // headquarters: the order, the factories
  std::vector<std::string> plan;         // headquarters: the plan's deletion and rows
  std::vector<std::string> log;          // headquarters: the application-log row
  size_t Count() const;
};

// The recorded (database, statement) pairs of one pass, cut into files.
// Left out: what opens or checks a connection (a store's database opened
// again, `SELECT 1` before a file, the check that a database is not
// headquarters itself), which kept connections do not need. Ends the
// benchmark when a file lacks its import, plan or log row.
std::vector<FileStatements> SplitByFile(
    const std::vector<std::pair<std::string, std::string>>& statements);

enum class BoundShape {
  // The pass's own commits: the store's import, headquarters' import (the
  // store's first), the plan, the log row; each transaction one pipeline.
  kTodaysCommits,
  // Headquarters' import, plan and log row in one transaction, the store's
  // import in another (committed first).
  kTwoCommits,
  // kTwoCommits with every literal of the rows and of "column =" a
  // parameter of a statement prepared once per connection.
  kPrepared,
  // kPrepared with four files of different stores in flight at once.
  kInFlight,
};

// The wall time of a replay and the CPU the server and this process used
// meanwhile, in seconds.
struct ReplayTimes {
  double seconds, serverCpu, clientCpu;
};

// Sends `files` again in `shape`; returns the times of the whole replay,
// connections opened before. Ends the benchmark when a statement is
// refused or the rows counted after it differ from those before it (the
// order, the plan and the stores' rows the same; one log row more per
// file).
ReplayTimes ReplayBound(const std::vector<FileStatements>& files, BoundShape shape);

}  // namespace tovrak::bench
