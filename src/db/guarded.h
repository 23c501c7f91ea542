// Statements whose failure a routine tolerates (probes, time-stamp updates,
// one refused row) must not spoil the transaction they run in: PostgreSQL
// refuses every later statement of a transaction after its first error.
#pragma once

#include <exception>
#include <string>

#include "db/connection.h"

namespace tovrak {

// Which error counts when the rollback to the savepoint fails as well.
enum class IfRollbackFails {
  WorkErrorCounts,      // the error of `work`; the rollback's is dropped
  RollbackErrorCounts,  // the rollback's, thrown: the transaction cannot go on
};

// Runs `work` on `conn` and gives back the exception it threw, or null when
// it ran through. Inside a transaction it runs in the savepoint `name` (a
// plain identifier): on an exception, the release's included, the savepoint
// is rolled back, so the transaction goes on as before `work`. A savepoint
// that cannot be set is thrown. Outside a transaction `work` simply runs.
template <typename Work>
std::exception_ptr RunInSavepoint(Connection& conn, const std::string& name, Work&& work,
                                  IfRollbackFails ifRollbackFails) {
  if (!conn.InTransaction()) {
    try {
      work();
      return nullptr;
    } catch (...) {
      return std::current_exception();
    }
  }
  conn.Savepoint(name);
  try {
    work();
    conn.ReleaseSavepoint(name);
    return nullptr;
  } catch (...) {
    std::exception_ptr failed = std::current_exception();
    if (ifRollbackFails == IfRollbackFails::RollbackErrorCounts) {
      conn.RollbackToSavepoint(name);
      return failed;
    }
    try {
      conn.RollbackToSavepoint(name);
    } catch (...) {
      // the first error is the one that counts
    }
    return failed;
  }
}

// As RunInSavepoint, with the error of `work` passed on (the first error
// counts).
template <typename Work>
void RunGuarded(Connection& conn, const std::string& name, Work&& work) {
  if (std::exception_ptr failed =
          RunInSavepoint(conn, name, work, IfRollbackFails::WorkErrorCounts))
    std::rethrow_exception(failed);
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
