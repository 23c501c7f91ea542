// Inside the connection layer only: what a backend must provide. A backend
// exists only while open; its destructor closes the server connection.
#pragma once

#include <string>
#include <vector>

#include "base/errors.h"
#include "db/connection.h"

namespace tovrak {

struct OpenParams {
  std::string host, port, database, user, password;
  int connectTimeout = 10;
  int commandTimeout = 0;       // seconds per statement, lock waits included; 0: no limit
  bool letEventsRun = true;     // false on a thread other than the window's
  std::string applicationName;  // the session's mark; empty: "Tovrak"
};

class ConnectionBackend {
 public:
  virtual ~ConnectionBackend() = default;
  // Runs `sql` within the statement limit given when the backend opened.
  virtual Recordset Execute(const std::string& sql, long* rowsAffected) = 0;
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool IsSqlServer() const = 0;
  // Whether Execute takes several statements separated by ";" and returns
  // the last one's result (stopping at the first that fails).
  virtual bool TakesStatementBatches() const { return false; }
  // Runs `sqls` in order, one statement each (never split). Inside a
  // transaction the first failure ends the series: the statements after it
  // are skipped and the transaction has failed. Outside one each statement
  // commits or fails on its own and every one runs. Throws only when the
  // connection itself fails, or for an exception from events let run while
  // waiting (then the series is cancelled). This default runs them one by one.
  virtual std::vector<StatementOutcome> ExecuteSeries(const std::vector<std::string>& sqls,
                                                      bool inTransaction);
  // Loads all rows or throws BulkLoadError; called inside a transaction.
  virtual void BulkLoad(const std::string& table, const std::vector<std::string>& columns,
                        const std::vector<BulkRow>& rows) = 0;
};

std::unique_ptr<ConnectionBackend> OpenLibpq(const OpenParams& p);
// `connStr` a complete ODBC connection string; `secret` is scrubbed from the
// error of a failed connection; `commandTimeout` seconds per statement (0: none).
std::unique_ptr<ConnectionBackend> OpenOdbc(const std::string& connStr, const std::string& secret,
                                            int connectTimeout, int commandTimeout);

// The outcomes of a series sent with `ahead` commands of the connection's
// own in front of the caller's statements: those of the caller's
// statements, the first refused command's error standing for the first.
std::vector<StatementOutcome> WithoutLeading(std::vector<StatementOutcome> all, size_t ahead);

// The error of a commit that the server answered by rolling back (the
// transaction had been aborted by an earlier error): nothing was stored.
Error CommitRolledBack();

// The text of a date or time-stamp value in the program's form.
std::string NormalizeDateText(const std::string& serverText, int adoType);
// A decimal number as the program shows it: "12.5000" -> "12.5", "3.000" -> "3".
std::string TrimDecimalText(std::string s);

}  // namespace tovrak
