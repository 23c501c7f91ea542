// Which failures keep a file for the next pass, as the servers word them:
// libpq's and psqlODBC's SQLSTATEs, and SQL Server's through its ODBC driver.
#include "db/passing_failure.h"

#include <gtest/gtest.h>

namespace tovrak {
namespace {

TEST(PassingFailure, OnlyADatabaseThatFailedForNowIsTriedAgain) {
  const struct {
    const char* description;
    bool passing;
  } cases[] = {
      {"[P0001] ERROR: 工廠不收此品項", false},  // a trigger's RAISE
      {"[42000] [Microsoft][ODBC Driver 18 for SQL Server][SQL Server]x", false},  // RAISERROR
      {"[23505] duplicate key value violates unique constraint", false},
      {"[42501] permission denied for table prodplan", false},
      {"[40002] integrity constraint violation at commit", false},
      {"Item cannot be found in the collection", false},  // not from the server
      {"[08006] server closed the connection unexpectedly", true},
      {"[08S01] Communication link failure", true},
      {"[57P01] terminating connection due to administrator command", true},
      {"[57014] canceling statement due to statement timeout", true},
      {"[HYT00] Query timeout expired", true},
      {"[40001] could not serialize access", true},
      {"[40P01] deadlock detected", true},
      {"[53100] could not extend file: No space left on device", true},
      {"[55P03] could not obtain lock on row", true},
      {"[25P02] current transaction is aborted", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsPassingFailure({1, c.description}), c.passing) << c.description;
}

}  // namespace
}  // namespace tovrak
