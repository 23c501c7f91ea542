// The database connection of the program: an ADO-like object over one of
// two backends, chosen by the connection string when it is opened:
//
//   DRIVER={PostgreSQL Unicode};DATABASE=d;SERVER=h;PORT=p;UID=u;PWD=w;
//       libpq; Provider() "MSDASQL" (what ADO reports for an ODBC string)
//   Provider=SQLOLEDB;data source=h[,port];initial catalog=d;User ID=u;Password=w;
//       ODBC through the driver given by SetOdbcDriver (the setting SQLDriver),
//       port 1433 unless the data source names one; Provider() "SQLOLEDB"
//   Provider=MSDASQL;<ODBC attributes>
//       ODBC with those attributes as they are; Provider() "MSDASQL"
//
// Every session carries the process's mark (ApplicationName below).
//
// Every failure throws tovrak::Error carrying the server's code (the
// SQLSTATE, or the driver's native code) and message; the password never
// appears in an error text or in ConnectionString().
//
// Waiting for the server (libpq): every statement, transaction command and
// bulk load waits on the connection's socket, and each time the server has
// kept silent for 100 ms (a lock wait, a long statement) it calls
// Ui().ProcessEvents() once, so the window keeps answering and an end
// request is honoured where it stands: the process ends inside
// ProcessEvents and the server rolls back the open transaction with the
// session. An exception thrown by ProcessEvents cancels the statement and
// passes on; the connection stays usable (inside a transaction, that
// transaction has failed). While a statement waits, the connection refuses
// any other use (Error 3711): handlers run by those events must not use it.
// Callers that let events run must keep their own work from being
// re-entered. The ODBC backend waits inside the driver without events.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/settings.h"
#include "base/text.h"
#include "db/recordset.h"
#include "db/sql_dialect.h"

namespace tovrak {

enum ObjectState : int { adStateClosed = 0, adStateOpen = 1 };

// One row for BulkLoad: plain values (not SQL literals), nullopt for NULL.
using BulkRow = std::vector<std::optional<std::string>>;

// A bulk load that failed: row() is the 1-based number, within the rows
// given, of the row the server refused (0 when no single row is to blame).
class BulkLoadError : public Error {
 public:
  BulkLoadError(long number, const std::string& description, size_t row)
      : Error(number, description), row_(row) {}
  BulkLoadError(const Error& error, size_t row) : Error(error), row_(row) {}
  size_t row() const { return row_; }

 private:
  size_t row_;
};

class ConnectionBackend;

// What became of one statement of a batch (Connection::ExecuteBatch).
struct StatementOutcome {
  bool skipped = false;            // not run: an earlier statement of the batch failed
  std::optional<ErrorInfo> error;  // the server's refusal of this statement
  Recordset rows;                  // its rows (empty for statements without rows)
  long rowsAffected = 0;           // rows changed; -1 for a query
};

// The index of the first outcome that failed or was skipped; outcomes.size() when none.
size_t FirstFailure(const std::vector<StatementOutcome>& outcomes);
// The rows of an outcome; its refusal is thrown as Execute would throw it.
Recordset& RowsOf(StatementOutcome& outcome);

// True for the error of a statement cancelled because it ran past its
// connection's CommandTimeout (PostgreSQL 57014, ODBC HYT00/HY008).
bool IsStatementTimeout(const ErrorInfo& error);

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int ConnectionTimeout = 10;  // seconds to wait for the server at Open
  // Seconds a statement may run, waiting for locks included, before the
  // server (or driver) cancels it with an error (IsStatementTimeout); 0: no
  // limit. Read when the connection opens.
  int CommandTimeout = 0;
  // Whether waiting for the server lets the window's events run (above).
  // A connection used on a thread of its own sets it false before Open.
  bool LetsEventsRun = true;
  // The mark of this connection's session on the server (db/session_mark.h):
  // application_name on PostgreSQL (libpq, and through psqlODBC set right
  // after the open), program_name (ODBC attribute APP) on the SQL Server
  // road. Made the process's own mark; read at Open. A string given with
  // Provider=MSDASQL to SQL Server keeps whatever APP it names.
  std::string ApplicationName;

  void SetConnectionString(std::string text);
  // The string as set, with the password shown as "****".
  std::string ConnectionString() const;
  // ODBC driver for "Provider=SQLOLEDB" strings; must be a plain name.
  void SetOdbcDriver(std::string driver) { odbcDriver_ = std::move(driver); }

  // Opens with the connection string; throws Error when the string is
  // unreadable, names an unknown provider, or the server refuses.
  void Open();
  // Closes when open (an open transaction is rolled back by the server).
  // Refused (Error 3711) while a statement of this connection waits.
  void Close();
  ObjectState State() const;
  // "MSDASQL" or "SQLOLEDB" once a string is set; "" before.
  std::string Provider() const;

  // The SQL dialect of this connection: set from the provider when the
  // connection opens (SetDBType may set it again); the default dialect's
  // date quote "'" before that.
  const SqlDialect& Dialect() const { return dialect_; }
  void SetDialect(SqlDialect dialect) { dialect_ = std::move(dialect); }

  // The last statement given to Execute on this connection (savepoint
  // commands not counted), whatever its outcome.
  const std::string& LastStatement() const { return lastStatement_; }

  // Called with each statement given to Execute on any connection, before
  // it is sent (the benchmarks record what an import sends in order to
  // replay it); nullptr, the default, records nothing. Not thread-safe:
  // set it while no statement runs.
  using StatementObserver = std::function<void(const Connection&, const std::string& sql)>;
  static void SetStatementObserver(StatementObserver observer);

  // Runs one statement. Returns its rows (an empty row set for statements
  // without rows); `rowsAffected`, when given, receives the number of rows
  // changed (-1 for a query). Through ODBC a text of several statements (a
  // SQL Server batch) returns the rows of its first statement that returns
  // rows, whatever counts come ahead of them, and fails when any of its
  // statements is refused; without rows the count is its last statement's
  // that reports one.
  Recordset Execute(const std::string& sql, long* rowsAffected = nullptr);

  // Runs `sqls` in order as Execute would run each, but sent together: on
  // libpq in one pipeline, one round trip for all (each still one statement
  // of its own); on ODBC inside a transaction as one text of statements
  // (run again one by one when one is refused), outside one one after
  // another. Returns one outcome per
  // statement and throws only when the connection fails. Inside a
  // transaction the first refusal ends the batch: the statements after it
  // are skipped and the transaction has failed, as after a refused Execute.
  // Outside one every statement runs and commits or fails on its own.
  std::vector<StatementOutcome> ExecuteBatch(const std::vector<std::string>& sqls);

  // As RunGuarded (db/guarded.h) for each group of `groupSize`
  // consecutive statements of `sqls`, sent together: each group runs inside
  // the savepoint `name`. The first group with a refused statement is
  // rolled back to its savepoint, which ends the batch; the groups after it
  // are skipped, and the transaction goes on as before that group. Only
  // inside a transaction.
  std::vector<StatementOutcome> ExecuteGuardedBatch(const std::vector<std::string>& sqls,
                                                    size_t groupSize, const std::string& name);

  // A transaction on this connection; without one every statement commits
  // by itself. Savepoints nest inside it; names must be plain identifiers.
  void BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  bool InTransaction() const { return inTransaction_; }
  // Rolls back an open transaction and ignores any error, for a caller that
  // is already reporting a failure (a lost server ends the transaction by
  // itself). Does nothing on a closed connection or outside a transaction.
  void RollbackQuietly() noexcept;
  // On PostgreSQL (libpq) setting and releasing a savepoint reach the
  // server together with the next statement, in one round trip, each
  // parsed on its own; a statement that fails there, even one the server
  // cannot parse, finds its savepoint set all the same.
  void Savepoint(const std::string& name);
  void RollbackToSavepoint(const std::string& name);
  void ReleaseSavepoint(const std::string& name);

  // Inserts `rows` into `table` (`columns`: plain identifiers), all or
  // nothing: COPY on libpq, multi-row INSERT batches on ODBC. On failure
  // throws BulkLoadError naming the refused row; no row of the call stays.
  // Returns the number of rows loaded.
  size_t BulkLoad(const std::string& table, const std::vector<std::string>& columns,
                  const std::vector<BulkRow>& rows);

  // True for a server of the SQL Server family (known once open).
  bool IsSqlServer() const;

 private:
  void RequireOpen() const;
  void OpenBackend();

  std::string connectionString_;
  std::string odbcDriver_{FixedDefault("SQLDriver")};
  std::string provider_;
  std::unique_ptr<ConnectionBackend> backend_;
  bool inTransaction_ = false;
  SqlDialect dialect_;
  std::string lastStatement_;
  // True while the backend works: events it lets run must not re-enter.
  bool busy_ = false;
  class BusyGuard;
  // Savepoint commands not sent yet, each ended by "; ": they go ahead of
  // the next statement; ending the transaction drops them.
  std::string pendingSavepoints_;
  // Records the statements of a batch (not empty): the observer sees
  // each, LastStatement() the last.
  void NoteStatements(const std::vector<std::string>& sqls);
  // Runs `sql`, the pending savepoint commands ahead of it in one series.
  Recordset ExecuteWithPending(const std::string& sql, long* rowsAffected);
  // Runs the pending savepoint commands and `sqls` as one series; a
  // refused savepoint command counts as the refusal of the first statement.
  std::vector<StatementOutcome> SeriesWithPending(const std::vector<std::string>& sqls);
};

}  // namespace tovrak
