/*
 * Implements Connection over a ConnectionBackend that OpenBackend picks from the connection
 * string, building either libpq parameters or an ODBC string. Each call into the backend holds a
 * BusyGuard, so a call made by events during a wait is refused. On backends that take statement
 * batches, savepoint commands queue in pendingSavepoints_ and go out ahead of the next statement
 * in one series. SeriesWithPending splits the queue into commands, and WithoutLeading maps the
 * series' outcomes back to the caller's statements. Transaction commands, guarded batches and bulk
 * loads all keep inTransaction_ and the queue in step.
 */
#include "db/connection.h"

#include <cstdlib>

#include "base/text.h"
#include "db/backend.h"
#include "db/connection_string.h"
#include "db/dialect.h"
#include "db/plain_road.h"
#include "db/server_text.h"
#include "db/session_mark.h"

namespace tovrak {

namespace {
// Shared throw for every method that needs an open backend.
[[noreturn]] void Closed() { throw ConnectionClosed(); }

// Gives the provider name Open dispatches on: "" for an unreadable string, MSDASQL when no
// Provider is named, and a prefix match without case, so "sqloledb.1" counts as SQLOLEDB.
std::string ProviderOf(const std::string& text) {
  auto attrs = ParseConnectionString(text);
  if (!attrs) return "";
  const std::string p = UCase(FindAttribute(*attrs, "Provider").value_or(""));
  if (p.rfind("SQLOLEDB", 0) == 0) return "SQLOLEDB";
  if (p.empty() || p.rfind("MSDASQL", 0) == 0) return "MSDASQL";
  return p;  // unknown to us: Open refuses it
}

// "h" or "h,port" of an OLE DB data source.
void SplitDataSource(const std::string& ds, std::string& host, std::string& port) {
  // Example: "db1,1500" gives host "db1" and port "1500"; "db1" alone gives port 1433, since
  // substr(0, npos) takes the whole text.
  const size_t comma = ds.find(',');
  host = ds.substr(0, comma);
  port = comma == std::string::npos ? "1433" : ds.substr(comma + 1);
}

// Both a missing key and a value that is not plain fail the open before anything is sent, so no
// such value reaches the ODBC string built from it.
std::string Required(const std::vector<ConnAttribute>& attrs, const char* key) {
  auto v = FindAttribute(attrs, key);
  if (!v || !IsPlainAttributeValue(*v))
    throw ConnectFailed(std::string("Connection string: missing or invalid ") + key);
  return *v;
}
}  // namespace

// Matches on the bracketed SQLSTATE at the start of the description, not on error.number.
bool IsStatementTimeout(const ErrorInfo& error) {
  const std::string_view d = error.description;
  return d.starts_with("[57014]") || d.starts_with("[HYT00]") || d.starts_with("[HY008]");
}

// Marks the connection busy for one call into the backend; a call made
// meanwhile by events the backend let run is refused.
class Connection::BusyGuard {
 public:
  // The flag is set here and cleared in the destructor, so it also drops when the backend call
  // throws. Methods build the guard only around their own backend call, after any helper holding
  // its own guard has returned.
  explicit BusyGuard(Connection& c) : c_(c) {
    if (c_.busy_)
      throw Error(3711, "Operation cannot be performed while executing asynchronously.");
    c_.busy_ = true;
  }
  ~BusyGuard() { c_.busy_ = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  Connection& c_;
};

size_t FirstFailure(const std::vector<StatementOutcome>& outcomes) {
  for (size_t i = 0; i < outcomes.size(); ++i)
    if (outcomes[i].error || outcomes[i].skipped) return i;
  return outcomes.size();
}

Recordset& RowsOf(StatementOutcome& outcome) {
  if (outcome.error) throw Error(outcome.error->number, outcome.error->description);
  if (outcome.skipped) throw InvalidCall("The statement was not run: an earlier one failed.");
  return outcome.rows;
}

// Only Error is caught: outside a transaction stopped stays false and every statement runs; inside
// one, the first refusal marks every later outcome skipped. Any other exception leaves the loop
// and the call.
std::vector<StatementOutcome> ConnectionBackend::ExecuteSeries(const std::vector<std::string>& sqls,
                                                               bool inTransaction) {
  std::vector<StatementOutcome> out(sqls.size());
  bool stopped = false;
  for (size_t i = 0; i < sqls.size(); ++i) {
    if (stopped) {
      out[i].skipped = true;
      continue;
    }
    try {
      out[i].rows = Execute(sqls[i], &out[i].rowsAffected);
    } catch (const Error& e) {
      out[i].error = e.info();
      stopped = inTransaction;
    }
  }
  return out;
}

// Example: ahead 2 and outcomes [sp1 ok, sp2 refused, s1 skipped] give [s1 carrying sp2's error].
// Only the first refused leading command is carried, and only onto the first caller outcome.
// all[i] for i below ahead was never moved from, so its error is still there.
std::vector<StatementOutcome> WithoutLeading(std::vector<StatementOutcome> all, size_t ahead) {
  std::vector<StatementOutcome> out(std::make_move_iterator(all.begin() + static_cast<long>(ahead)),
                                    std::make_move_iterator(all.end()));
  for (size_t i = 0; i < ahead && !out.empty(); ++i) {
    if (!all[i].error) continue;
    out.front() = StatementOutcome{false, all[i].error, {}, 0};
    break;
  }
  return out;
}

// The error number is the SQLSTATE text read as a base-36 number.
Error CommitRolledBack() {
  return Error(std::strtol("25P02", nullptr, 36),
               "[25P02] COMMIT ended in ROLLBACK: the transaction had been aborted by an "
               "earlier error and nothing of it was stored");
}

Connection::Connection() : ApplicationName(SessionMark(CurrentHolderName())) {}
Connection::~Connection() = default;

// The provider is derived here, so Provider() answers before Open.
void Connection::SetConnectionString(std::string text) {
  connectionString_ = std::move(text);
  provider_ = ProviderOf(connectionString_);
}

std::string Connection::ConnectionString() const { return MaskPassword(connectionString_); }

std::string Connection::Provider() const { return provider_; }

ObjectState Connection::State() const { return backend_ ? adStateOpen : adStateClosed; }

bool Connection::IsSqlServer() const { return backend_ && backend_->IsSqlServer(); }

void Connection::RequireOpen() const {
  if (!backend_) Closed();
}

void Connection::Open() {
  OpenBackend();
  // The dialect is set only after the backend opened; a failed open keeps the previous one.
  dialect_ = DialectFor(provider_, connectionString_);
}

void Connection::OpenBackend() {
  if (backend_) throw Error(3705, "Operation is not allowed when the object is open.");
  auto attrs = ParseConnectionString(connectionString_);
  if (!attrs || attrs->empty()) throw ConnectFailed("Connection string: unreadable");
  // A new session starts outside any transaction.
  inTransaction_ = false;
  if (provider_ == "SQLOLEDB") {
    OpenParams p;
    SplitDataSource(Required(*attrs, "data source"), p.host, p.port);
    // The driver name is checked as well: it goes unquoted between the braces.
    if (!IsPlainAttributeValue(p.host) || !IsPlainAttributeValue(p.port) ||
        !IsPlainAttributeValue(odbcDriver_))
      throw ConnectFailed("Connection string: invalid data source or driver");
    p.database = Required(*attrs, "initial catalog");
    p.user = Required(*attrs, "User ID");
    p.password = FindAttribute(*attrs, "Password").value_or("");
    // Only the password is quoted; the other values were checked plain. APP is left out when the
    // mark is not plain.
    const std::string odbc =
        "DRIVER={" + odbcDriver_ + "};SERVER=" + p.host + ";PORT=" + p.port +
        ";DATABASE=" + p.database + ";UID=" + p.user + ";PWD=" + OdbcQuote(p.password) +
        ";ClientCharset=UTF-8;" +
        (IsPlainAttributeValue(ApplicationName) ? "APP=" + ApplicationName + ";" : "");
    backend_ = OpenOdbc(odbc, p.password, ConnectionTimeout, CommandTimeout);
    return;
  }
  if (provider_ != "MSDASQL") throw ConnectFailed("Connection string: unknown provider");
  // With an explicit provider every other attribute passes on in order, each value quoted, and no
  // APP is added.
  if (FindAttribute(*attrs, "Provider")) {
    // An explicit ODBC string: everything after the provider goes to the
    // driver manager as written.
    std::string odbc;
    for (const auto& a : *attrs)
      if (!EqualsNoCase(a.key, "Provider")) odbc += a.key + "=" + OdbcQuote(a.value) + ";";
    backend_ = OpenOdbc(odbc, FindAttribute(*attrs, "PWD").value_or(""), ConnectionTimeout,
                        CommandTimeout);
    // psqlODBC passes no application name of ours: the session takes it now.
    if (!backend_->IsSqlServer() && !ApplicationName.empty()) {
      try {
        backend_->Execute(
            "select set_config('application_name', " + QuotStr(ApplicationName) + ", false)",
            nullptr);
      } catch (...) {
        // The open backend is dropped, so the connection stays closed and Open can be tried again.
        backend_.reset();
        throw;
      }
    }
    return;
  }
  // Without a Provider attribute only this driver is accepted, and it is served by libpq rather
  // than ODBC.
  const std::string driver = FindAttribute(*attrs, "DRIVER").value_or("");
  if (!EqualsNoCase(driver, "PostgreSQL Unicode"))
    throw ConnectFailed("Connection string: unknown driver");
  OpenParams p;
  p.database = Required(*attrs, "DATABASE");
  p.host = Required(*attrs, "SERVER");
  p.port = FindAttribute(*attrs, "PORT").value_or("5432");
  p.user = Required(*attrs, "UID");
  p.password = FindAttribute(*attrs, "PWD").value_or("");
  p.connectTimeout = ConnectionTimeout;
  p.commandTimeout = CommandTimeout;
  p.letEventsRun = LetsEventsRun;
  p.applicationName = ApplicationName;
  backend_ = OpenLibpq(p);
}

void Connection::Close() {
  // Taken first, so Close during a wait throws instead of destroying the backend under its own
  // call.
  BusyGuard busy(*this);
  backend_.reset();
  inTransaction_ = false;
  pendingSavepoints_.clear();
}

namespace {
Connection::StatementObserver& Observer() {
  // One observer for all connections.
  static Connection::StatementObserver observer;
  return observer;
}
}  // namespace

void Connection::SetStatementObserver(StatementObserver observer) {
  Observer() = std::move(observer);
}

Recordset Connection::Execute(const std::string& sql, long* rowsAffected) {
  RequireOpen();
  lastStatement_ = sql;
  // The observer sees only the caller's text, never the queued savepoint commands sent with it.
  if (Observer()) Observer()(*this, sql);
  return ExecuteWithPending(sql, rowsAffected);
}

void Connection::NoteStatements(const std::vector<std::string>& sqls) {
  if (Observer())
    for (const std::string& sql : sqls) Observer()(*this, sql);
  lastStatement_ = sqls.back();
}

Recordset Connection::ExecuteWithPending(const std::string& sql, long* rowsAffected) {
  // With nothing queued the text goes to the backend's Execute as it is.
  if (pendingSavepoints_.empty()) {
    BusyGuard busy(*this);
    return backend_->Execute(sql, rowsAffected);
  }
  // Not one text with the statement: the server parses a text whole before
  // it runs any of it, so a statement it cannot parse would take its
  // savepoint down with it and the transaction along. As a series each
  // command is parsed by itself, still in one round trip: the savepoint is
  // set, and the statement meets its refusal behind it.
  std::vector<StatementOutcome> outcome = SeriesWithPending({sql});
  // Throws the statement's refusal, or that of a queued savepoint command that WithoutLeading put
  // in its place.
  Recordset rows = std::move(RowsOf(outcome.front()));
  if (rowsAffected) *rowsAffected = outcome.front().rowsAffected;
  return rows;
}

std::vector<StatementOutcome> Connection::ExecuteBatch(const std::vector<std::string>& sqls) {
  RequireOpen();
  if (sqls.empty()) return {};
  NoteStatements(sqls);
  return SeriesWithPending(sqls);
}

std::vector<StatementOutcome> Connection::SeriesWithPending(const std::vector<std::string>& sqls) {
  BusyGuard busy(*this);
  // The plain road sends no savepoint ahead (Savepoint sent each at once).
  if (PlainRoad()) return backend_->ConnectionBackend::ExecuteSeries(sqls, inTransaction_);
  if (pendingSavepoints_.empty()) return backend_->ExecuteSeries(sqls, inTransaction_);
  // Each pending command ends with "; " and names a plain identifier.
  std::vector<std::string> series;
  // Taken out before sending, so each queued command is sent once even when the series throws;
  // clear() leaves the moved-from member empty.
  const std::string pending = std::move(pendingSavepoints_);
  pendingSavepoints_.clear();
  // Example: "SAVEPOINT a; RELEASE SAVEPOINT a; " gives two commands.
  for (size_t at = 0, end; (end = pending.find("; ", at)) != std::string::npos; at = end + 2)
    series.push_back(pending.substr(at, end - at));
  const size_t ahead = series.size();
  series.insert(series.end(), sqls.begin(), sqls.end());
  return WithoutLeading(backend_->ExecuteSeries(series, inTransaction_), ahead);
}

std::vector<StatementOutcome> Connection::ExecuteGuardedBatch(const std::vector<std::string>& sqls,
                                                              size_t groupSize,
                                                              const std::string& name) {
  RequireOpen();
  // The list must divide into whole groups: 6 statements in groups of 3, not 7.
  if (!inTransaction_ || !IsPlainIdentifier(name) || groupSize == 0 || sqls.size() % groupSize != 0)
    throw InvalidCall("Guarded batch outside a transaction or with an invalid name or group.");
  std::vector<StatementOutcome> out(sqls.size());
  if (sqls.empty()) return out;
  const bool release = !IsSqlServer();  // SQL Server has no release
  std::vector<std::string> series;
  // Each group adds at most two commands, its savepoint and its release.
  series.reserve(sqls.size() + sqls.size() / groupSize * 2);
  // Example, groupSize 2 on PostgreSQL: SAVEPOINT n, s0, s1, RELEASE SAVEPOINT n, SAVEPOINT n, s2,
  // s3, RELEASE SAVEPOINT n.
  for (size_t g = 0; g < sqls.size(); g += groupSize) {
    series.push_back(SavepointText(IsSqlServer(), name));
    series.insert(series.end(), sqls.begin() + static_cast<long>(g),
                  sqls.begin() + static_cast<long>(g + groupSize));
    if (release) series.push_back("RELEASE SAVEPOINT " + name);
  }
  // The observer and LastStatement see only the caller's statements.
  NoteStatements(sqls);
  std::vector<StatementOutcome> all = SeriesWithPending(series);
  // Back from the series to the caller's statements; a refused savepoint
  // command counts against the statements of its group.
  size_t at = 0;
  std::optional<size_t> failedGroup;
  // Walks the series in the layout it was built in: the savepoint's outcome, the group's outcomes,
  // then a release to step over.
  for (size_t g = 0; g < sqls.size(); g += groupSize) {
    StatementOutcome& mark = all[at++];
    for (size_t i = g; i < g + groupSize; ++i) out[i] = std::move(all[at++]);
    if (release) ++at;
    // Once a failed group is found, later groups are only copied, not checked.
    if (failedGroup) continue;
    // A refused savepoint command goes onto the group's first statement unless that one has an
    // error of its own.
    if (mark.error && !out[g].error) out[g] = StatementOutcome{false, mark.error, {}, 0};
    for (size_t i = g; i < g + groupSize && !failedGroup; ++i)
      if (out[i].error || out[i].skipped) failedGroup = g;
  }
  if (failedGroup) {
    // Every group after the failed one counts as skipped, whatever the series reported. The failed
    // group's release was skipped along with the rest, so its savepoint is still set for the
    // rollback.
    for (size_t i = *failedGroup + groupSize; i < out.size(); ++i) out[i] = {true, {}, {}, 0};
    RollbackToSavepoint(name);
  }
  return out;
}

void Connection::BeginTrans() {
  RequireOpen();
  if (inTransaction_) throw InvalidCall("A transaction is already open on this connection.");
  BusyGuard busy(*this);
  backend_->Begin();
  // Set only once Begin returned: a failed begin leaves the connection outside a transaction.
  inTransaction_ = true;
}

void Connection::CommitTrans() {
  RequireOpen();
  if (!inTransaction_) throw InvalidCall("No transaction is open on this connection.");
  BusyGuard busy(*this);
  // Cleared before the commit, so a commit that throws also leaves the connection outside a
  // transaction.
  inTransaction_ = false;
  pendingSavepoints_.clear();  // the commit ends every savepoint
  backend_->Commit();
}

void Connection::RollbackTrans() {
  RequireOpen();
  if (!inTransaction_) throw InvalidCall("No transaction is open on this connection.");
  BusyGuard busy(*this);
  inTransaction_ = false;
  pendingSavepoints_.clear();
  backend_->Rollback();
}

void Connection::RollbackQuietly() noexcept {
  try {
    // Every error is swallowed, Error 3711 during a wait included.
    if (State() == adStateOpen && inTransaction_) RollbackTrans();
  } catch (...) {
  }
}

void Connection::Savepoint(const std::string& name) {
  RequireOpen();
  if (!inTransaction_ || !IsPlainIdentifier(name))
    throw InvalidCall("Savepoint outside a transaction or with an invalid name.");
  // Only queued here; it reaches the server ahead of the next statement.
  if (backend_->TakesStatementBatches() && !PlainRoad()) {
    pendingSavepoints_ += "SAVEPOINT " + name + "; ";
    return;
  }
  ExecuteWithPending(SavepointText(IsSqlServer(), name), nullptr);
}

void Connection::RollbackToSavepoint(const std::string& name) {
  RequireOpen();
  if (!inTransaction_ || !IsPlainIdentifier(name))
    throw InvalidCall("Savepoint outside a transaction or with an invalid name.");
  // Never queued: a savepoint still waiting in the queue is sent ahead of it and set before the
  // rollback runs.
  ExecuteWithPending(RollbackToSavepointText(IsSqlServer(), name), nullptr);
}

void Connection::ReleaseSavepoint(const std::string& name) {
  RequireOpen();
  if (!inTransaction_ || !IsPlainIdentifier(name))
    throw InvalidCall("Savepoint outside a transaction or with an invalid name.");
  if (backend_->TakesStatementBatches() && !PlainRoad()) {
    pendingSavepoints_ += "RELEASE SAVEPOINT " + name + "; ";
    return;
  }
  // Sent at once only when the server is not of the SQL Server family.
  if (!IsSqlServer())
    ExecuteWithPending("RELEASE SAVEPOINT " + name, nullptr);  // SQL Server has no release
}

size_t Connection::BulkLoad(const std::string& table, const std::vector<std::string>& columns,
                            const std::vector<BulkRow>& rows) {
  RequireOpen();
  // Every check runs before a transaction or savepoint is opened; name errors carry row 0, a bad
  // row its 1-based number.
  if (!IsPlainIdentifier(table) || columns.empty())
    throw BulkLoadError(InvalidCall("Bulk load: invalid table name or no columns."), 0);
  for (const auto& c : columns)
    if (!IsPlainIdentifier(c))
      throw BulkLoadError(InvalidCall("Bulk load: invalid column name " + c), 0);
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].size() != columns.size())
      throw BulkLoadError(InvalidCall("Bulk load: row " + std::to_string(i + 1) + " has " +
                                      std::to_string(rows[i].size()) + " values for " +
                                      std::to_string(columns.size()) + " columns."),
                          i + 1);
  // An empty row list returns 0 without touching the server.
  if (rows.empty()) return 0;

  // All or nothing: inside the caller's transaction through a savepoint,
  // otherwise in a transaction of its own.
  const bool own = !inTransaction_;
  const std::string sp = "tovrak_bulk_load";
  if (own)
    BeginTrans();
  else
    Savepoint(sp);
  try {
    // COPY goes alone: what is pending is sent first.
    if (!pendingSavepoints_.empty()) ExecuteWithPending("SELECT 1", nullptr);
    BusyGuard busy(*this);
    backend_->BulkLoad(table, columns, rows);
  } catch (...) {
    // A failed rollback is swallowed, so the load's own error is rethrown.
    try {
      if (own)
        RollbackTrans();
      else
        RollbackToSavepoint(sp);
    } catch (...) {
      // the load's own error is the one to report
    }
    throw;
  }
  // A failed commit or release is not caught here and reaches the caller as a plain Error, not a
  // BulkLoadError.
  if (own)
    CommitTrans();
  else
    ReleaseSavepoint(sp);
  return rows.size();
}

}  // namespace tovrak
