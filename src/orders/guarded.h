// Statements whose failure a routine tolerates (probes, time-stamp updates,
// one refused row) must not spoil the transaction they run in: PostgreSQL
// refuses every later statement of a transaction after its first error.
#pragma once

#include <string>

#include "db/connection.h"

namespace tovrak {

// Runs `work` on `conn`. Inside a transaction it runs in the savepoint
// `name` (a plain identifier): on an exception the savepoint is rolled
// back, so the transaction goes on as before `work`, and the exception is
// passed on. Outside a transaction `work` simply runs.
template <typename Work>
void RunGuarded(Connection& conn, const std::string& name, Work&& work) {
  if (!conn.InTransaction()) {
    work();
    return;
  }
  conn.Savepoint(name);
  try {
    work();
  } catch (...) {
    try {
      conn.RollbackToSavepoint(name);
    } catch (...) {
      // the first error is the one that counts
    }
    throw;
  }
  conn.ReleaseSavepoint(name);
}

// As RunGuarded, with every error swallowed: true when `work` ran through.
template <typename Work>
bool TryGuarded(Connection& conn, const std::string& name, Work&& work) {
  try {
    RunGuarded(conn, name, work);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace tovrak
