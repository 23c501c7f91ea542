// The libpq backend: PostgreSQL's own client library. Statements are sent
// without blocking and their answers awaited on the connection's socket,
// letting the window's events run while the server keeps silent (a lock
// wait, a long statement): the window answers and an end request ends the
// program, whose session the server then rolls back.
#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>

#include "base/ui_port.h"
#include "db/backend.h"
#include "db/connection_string.h"
#include "db/literal_parameters.h"
#include "db/plain_road.h"
#include "db/server_text.h"

namespace tovrak {

namespace {

// Type OIDs of the built-in types the program reads specially.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184;

int AdoTypeOf(Oid oid) {
  switch (oid) {
    case kBool:
      return adBoolean;
    case kInt2:
    case kInt4:
    case kInt8:
      return adInteger;
    case kFloat4:
    case kFloat8:
      return adDouble;
    case kNumeric:
      return adNumeric;
    case kDate:
      return adDBDate;
    case kTimestamp:
    case kTimestampTz:
      return adDBTimeStamp;
    default:
      return adVarWChar;
  }
}

// The SQLSTATE as the error number: its value when it is all digits
// ("23505" -> 23505), else read as a base-36 number; 0 when none.
long SqlStateNumber(const char* state) {
  if (!state || !*state) return 0;
  bool digits = true;
  for (const char* p = state; *p; ++p) digits = digits && (*p >= '0' && *p <= '9');
  return std::strtol(state, nullptr, digits ? 10 : 36);
}

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class PgBackend : public ConnectionBackend {
  // A text prepared on this session under `name`, once the server said so.
  struct Prepared {
    std::string name;
    bool ready = false;
    long pipeline = 0;  // the pipeline that last sent its preparation
  };
  // How a statement of a pipeline went: the key of its prepared text and
  // the name it ran under (key null: sent as it is), and whether it was
  // prepared on the way (then the preparation's answer comes first).
  struct Preparation {
    const std::string* key = nullptr;
    std::string name;
    bool preparing = false;
  };

 public:
  PgBackend(PGconn* conn, bool letEventsRun) : conn_(conn), letEventsRun_(letEventsRun) {
    // Sending never blocks either: a server that stops reading is waited
    // for like one that stops answering.
    PQsetnonblocking(conn_, 1);
  }
  ~PgBackend() override { PQfinish(conn_); }

  Recordset Execute(const std::string& sql, long* rowsAffected) override {
    const bool begins = beginPending_;
    Result r = begins ? Run(TakeBegin() + "; " + sql) : Run(sql);
    if (begins && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
      // The server parses the whole text first: a statement it cannot parse
      // stops the BEGIN too. The transaction begins now, and the statement
      // meets its refusal inside it, as it would have after a BEGIN alone.
      Result begin = Run("BEGIN");
      Check(begin.get());
      r = Run(sql);
    }
    Check(r.get());
    return Rows(r.get(), rowsAffected);
  }

  std::vector<StatementOutcome> ExecuteSeries(const std::vector<std::string>& sqls,
                                              bool inTransaction) override {
    if (!beginPending_ || sqls.empty()) return Pipeline(sqls, inTransaction);
    std::vector<std::string> series;
    series.reserve(sqls.size() + 1);
    series.push_back(TakeBegin());
    series.insert(series.end(), sqls.begin(), sqls.end());
    return WithoutLeading(Pipeline(series, inTransaction), 1);
  }

  // The transaction's BEGIN goes with its first statement, one round trip
  // less; a transaction that sends nothing never reaches the server.
  void Begin() override {
    if (PlainRoad()) {
      Execute("BEGIN", nullptr);
      return;
    }
    beginPending_ = true;
  }
  void Commit() override {
    if (beginPending_) {
      beginPending_ = false;
      return;
    }
    Result r = Run("COMMIT");
    Check(r.get());
    // An aborted transaction answers COMMIT with the tag ROLLBACK and no error.
    if (std::string_view(PQcmdStatus(r.get())) != "COMMIT") throw CommitRolledBack();
  }
  void Rollback() override {
    if (beginPending_) {
      beginPending_ = false;
      return;
    }
    Execute("ROLLBACK", nullptr);
  }
  bool IsSqlServer() const override { return false; }
  bool TakesStatementBatches() const override { return true; }

  void BulkLoad(const std::string& table, const std::vector<std::string>& columns,
                const std::vector<BulkRow>& rows) override {
    const std::string sql =
        "COPY " + QuoteName(false, table) + " (" + QuoteNameList(false, columns) + ") FROM STDIN";
    if (beginPending_) Execute(TakeBegin(), nullptr);
    // The start waits for the table's lock like any statement.
    Result start = Run(sql);
    if (PQresultStatus(start.get()) != PGRES_COPY_IN) Check(start.get());
    Result end;
    try {
      const bool sent = SendCopyRows(rows);
      while (PQputCopyEnd(conn_, sent ? nullptr : "client stopped sending") == 0) Wait(POLLOUT);
      Flush();
      end = AwaitLast();
    } catch (...) {
      // Events let run meanwhile gave up on the load: the server drops it.
      Abandon();
      throw;
    }
    if (end && PQresultStatus(end.get()) == PGRES_COMMAND_OK) return;
    // The server names the line it refused: "COPY table, line N...".
    size_t failed = 0;
    if (const char* ctx = end ? PQresultErrorField(end.get(), PG_DIAG_CONTEXT) : nullptr) {
      std::string s(ctx);
      const size_t at = s.find(", line ");
      if (at != std::string::npos) failed = std::strtoul(s.c_str() + at + 7, nullptr, 10);
    }
    const ErrorInfo e = Describe(end.get());
    throw BulkLoadError(e.number, e.description, failed);
  }

  // Throws when `r` is not a success.
  void Check(PGresult* r) {
    const auto st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) return;
    const ErrorInfo e = Describe(r);
    throw Error(e.number, e.description);
  }

  // The rows of a successful result; `rowsAffected`, when given, the rows
  // a statement changed (-1 for a query).
  static Recordset Rows(PGresult* r, long* rowsAffected) {
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      if (rowsAffected) {
        const char* n = PQcmdTuples(r);
        *rowsAffected = (n && *n) ? std::strtol(n, nullptr, 10) : 0;
      }
      return Recordset();
    }
    if (rowsAffected) *rowsAffected = -1;
    const int cols = PQnfields(r);
    const int rows = PQntuples(r);
    std::vector<Field> fields;
    for (int c = 0; c < cols; ++c) fields.push_back({PQfname(r, c), AdoTypeOf(PQftype(r, c))});
    std::vector<std::vector<std::optional<std::string>>> data(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      auto& row = data[static_cast<size_t>(i)];
      row.reserve(static_cast<size_t>(cols));
      for (int c = 0; c < cols; ++c) {
        if (PQgetisnull(r, i, c)) {
          row.emplace_back(std::nullopt);
          continue;
        }
        std::string v(PQgetvalue(r, i, c), static_cast<size_t>(PQgetlength(r, i, c)));
        const int t = fields[static_cast<size_t>(c)].type;
        if (t == adDBDate || t == adDBTimeStamp)
          v = NormalizeDateText(v, t);
        else if (t == adNumeric || t == adDouble)
          v = TrimDecimalText(v);
        else if (t == adBoolean)
          v = v == "t" ? "True" : "False";
        row.emplace_back(std::move(v));
      }
    }
    return Recordset(std::move(fields), std::move(data));
  }

  ErrorInfo Describe(PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string text = primary ? primary : PQerrorMessage(conn_);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (const char* detail = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL) : nullptr)
      text += " (" + std::string(detail) + ")";
    const std::string code = state ? state : "08006";  // no state: the connection failed
    return {SqlStateNumber(code.c_str()), "[" + code + "] " + text};
  }

 private:
  // "BEGIN", and it is no longer waiting (whatever becomes of the text it
  // goes with: a connection lost on the way ends the transaction too).
  std::string TakeBegin() {
    beginPending_ = false;
    return "BEGIN";
  }

  // One pipeline: every statement is sent before the first answer is read.
  // Inside a transaction one sync point ends it, so the server skips what
  // follows a refusal; outside one a sync point follows each statement,
  // which makes each a transaction of its own.
  std::vector<StatementOutcome> Pipeline(const std::vector<std::string>& sqls, bool inTransaction) {
    std::vector<StatementOutcome> out(sqls.size());
    if (sqls.empty()) return out;
    // What each statement prepares on its way, if anything.
    std::vector<Preparation> preparing(sqls.size());
    ++pipelineCount_;
    if (!PQenterPipelineMode(conn_)) Check(nullptr);
    try {
      for (size_t i = 0; i < sqls.size(); ++i) {
        preparing[i] = Send(sqls[i], inTransaction);
        if (!inTransaction && !PQpipelineSync(conn_)) Check(nullptr);
      }
      if (inTransaction && !PQpipelineSync(conn_)) Check(nullptr);
      if (!Flush()) Check(nullptr);
      for (size_t i = 0; i < sqls.size(); ++i) {
        const Preparation& p = preparing[i];
        if (p.preparing) {
          // The preparation's answer; a text the server refuses to prepare
          // is the statement's refusal, and its execution is skipped.
          Result r = AwaitNext();
          if (!r) Check(nullptr);
          const auto st = PQresultStatus(r.get());
          Prepared& kept = prepared_[*p.key];
          if (kept.name == p.name) kept.ready = st == PGRES_COMMAND_OK;
          if (st != PGRES_COMMAND_OK && st != PGRES_PIPELINE_ABORTED)
            out[i].error = Describe(r.get());
          if (AwaitNext()) Check(nullptr);
        }
        Result r = AwaitNext();
        if (!r) Check(nullptr);  // the connection failed
        const auto st = PQresultStatus(r.get());
        if (out[i].error) {
          // refused at its preparation
        } else if (st == PGRES_PIPELINE_ABORTED) {
          out[i].skipped = true;
        } else if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) {
          out[i].rows = Rows(r.get(), &out[i].rowsAffected);
        } else {
          out[i].error = Describe(r.get());
          // A table changed under a prepared text (a column's type, say):
          // the text is prepared anew the next time it is met.
          if (p.key) ForgetIfChanged(*p.key, p.name, *out[i].error);
        }
        if (AwaitNext()) Check(nullptr);  // each statement's answers end with nothing
        if (!inTransaction) AwaitSync();
      }
      if (inTransaction) AwaitSync();
      if (!PQexitPipelineMode(conn_)) Check(nullptr);
    } catch (...) {
      Abandon();
      throw;
    }
    return out;
  }

  // Sends one statement of a pipeline. A statement whose literals can be
  // set apart (db/literal_parameters.h) goes as its prepared text with the
  // values as parameters, the text prepared on this session the first time
  // it is met; returns what it prepared on the way (whose answer comes
  // first), if anything. Any other statement goes as it is.
  Preparation Send(const std::string& sql, bool inTransaction) {
    const auto bound = ParameterizeLiterals(sql);
    if (!bound) {
      if (!PQsendQueryParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0))
        Check(nullptr);
      return {};
    }
    const int n = static_cast<int>(bound->values.size());
    std::vector<const char*> values(bound->values.size());
    for (size_t v = 0; v < values.size(); ++v) values[v] = bound->values[v].c_str();
    std::vector<Oid> types(bound->types.begin(), bound->types.end());
    std::string key = bound->text;
    for (const Oid t : types) key += "\x01" + std::to_string(t);
    auto found = prepared_.find(key);
    Preparation preparing;
    const bool sentHere = found != prepared_.end() && found->second.pipeline == pipelineCount_;
    // Inside a transaction a text prepared earlier in the same pipeline is
    // used at once: should its preparation fail, nothing after it runs.
    // Outside one, each statement stands alone and prepares for itself.
    if (found == prepared_.end() || !(found->second.ready || (sentHere && inTransaction))) {
      if (prepared_.size() >= kMostPrepared && found == prepared_.end()) {
        // Enough texts kept on the session: this one goes unprepared.
        if (!PQsendQueryParams(conn_, bound->text.c_str(), n, types.data(), values.data(), nullptr,
                               nullptr, 0))
          Check(nullptr);
        return {};
      }
      // A new name each time: a preparation whose answer was never read
      // (a cancelled pipeline) may still exist on the server.
      if (found == prepared_.end()) found = prepared_.emplace(std::move(key), Prepared{}).first;
      found->second.name = "tovrak_" + std::to_string(++preparedCount_);
      found->second.pipeline = pipelineCount_;
      if (!PQsendPrepare(conn_, found->second.name.c_str(), bound->text.c_str(), n, types.data()))
        Check(nullptr);
      found->second.ready = false;
      preparing.preparing = true;
    }
    preparing.key = &found->first;
    preparing.name = found->second.name;
    if (!PQsendQueryPrepared(conn_, found->second.name.c_str(), n, values.data(), nullptr, nullptr,
                             0))
      Check(nullptr);
    return preparing;
  }

  // Errors of analysis (class 42: a column's type no longer fits, say) and
  // of a plan that no longer fits (0A000) may come from a table changed
  // since the text was prepared under `name`.
  void ForgetIfChanged(const std::string& key, const std::string& name, const ErrorInfo& error) {
    const std::string_view d = error.description;
    if (!d.starts_with("[42") && !d.starts_with("[0A")) return;
    const auto it = prepared_.find(key);
    if (it != prepared_.end() && it->second.name == name) it->second.ready = false;
  }

  // The rows of a COPY under way, in COPY's text format, gathered into
  // chunks of about kCopyChunk bytes (one call into libpq each instead of
  // one per row); false when the connection failed.
  bool SendCopyRows(const std::vector<BulkRow>& rows) {
    std::string chunk;
    chunk.reserve(kCopyChunk + 1024);
    for (const auto& row : rows) {
      for (size_t c = 0; c < row.size(); ++c) {
        if (c) chunk += '\t';
        if (row[c])
          AppendCopyText(chunk, *row[c]);
        else
          chunk += "\\N";
      }
      chunk += '\n';
      if (chunk.size() >= kCopyChunk) {
        if (!PutCopyData(chunk)) return false;
        chunk.clear();
      }
    }
    return chunk.empty() || PutCopyData(chunk);
  }

  // `value` escaped for COPY's text format: backslash, tab, LF and CR; the
  // runs between them are copied whole.
  static void AppendCopyText(std::string& out, std::string_view value) {
    size_t from = 0;
    for (size_t i = 0; i < value.size(); ++i) {
      const char ch = value[i];
      const char* escape = ch == '\\'   ? "\\\\"
                           : ch == '\t' ? "\\t"
                           : ch == '\n' ? "\\n"
                           : ch == '\r' ? "\\r"
                                        : nullptr;
      if (!escape) continue;
      out.append(value, from, i - from).append(escape);
      from = i + 1;
    }
    out.append(value, from);
  }

  bool PutCopyData(const std::string& data) {
    int r;
    while ((r = PQputCopyData(conn_, data.data(), static_cast<int>(data.size()))) == 0)
      Wait(POLLOUT);  // the buffer is full: wait until the server reads on
    return r == 1;
  }

  // Sends `sql` and waits for its outcome: the last result, or the first
  // error (the server skips the rest of a batch after it). On an exception
  // from the events let run meanwhile, the statement is cancelled and the
  // connection left idle before the exception goes on.
  Result Run(const std::string& sql) {
    if (!PQsendQuery(conn_, sql.c_str()))
      return Result(nullptr);  // Check reports the connection's error
    try {
      Flush();
      return AwaitLast();
    } catch (...) {
      Abandon();
      throw;
    }
  }

  // Sends what libpq holds back; false when the connection failed.
  bool Flush() {
    int r;
    while ((r = PQflush(conn_)) == 1) {
      if (Wait(POLLIN | POLLOUT) & POLLIN) PQconsumeInput(conn_);
    }
    return r == 0;
  }

  // Collects the results of what was sent, up to the end or a COPY start.
  Result AwaitLast() {
    Result last;
    while (true) {
      while (PQisBusy(conn_)) {
        Wait(POLLIN);
        if (!PQconsumeInput(conn_)) break;  // lost: PQgetResult says so at once
      }
      PGresult* r = PQgetResult(conn_);
      if (!r) break;
      last.reset(r);
      const auto st = PQresultStatus(r);
      if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH) break;
    }
    return last;
  }

  // The next result of a pipeline, waited for; nullptr ends a statement's
  // results (or tells that the connection failed).
  Result AwaitNext() {
    while (PQisBusy(conn_)) {
      Wait(POLLIN);
      if (!PQconsumeInput(conn_)) break;  // lost: PQgetResult says so at once
    }
    return Result(PQgetResult(conn_));
  }

  // Reads a sync point's answer; anything else means the connection failed.
  void AwaitSync() {
    Result sync = AwaitNext();
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) Check(nullptr);
  }

  // Waits for `events` on the socket. A server silent for a moment lets the
  // window's events run once (they may throw, see Run). Returns the events
  // seen, 0 after the moment passed.
  short Wait(short events) {
    pollfd p{PQsocket(conn_), events, 0};
    if (p.fd < 0) return events;  // no socket: the next libpq call reports why
    const int rc = poll(&p, 1, kMomentMs);
    if (rc > 0) return p.revents ? p.revents : events;
    if (rc < 0 && errno != EINTR) return events;
    if (rc == 0 && letEventsRun_) Ui().ProcessEvents();
    return 0;
  }

  // Cancels what the server is doing for this connection and reads its
  // answers away; errors are ignored (the caller has one to report).
  void Abandon() noexcept {
    if (PGcancel* cancel = PQgetCancel(conn_)) {
      char why[256];
      PQcancel(cancel, why, sizeof why);
      PQfreeCancel(cancel);
    }
    PQsetnonblocking(conn_, 0);
    if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) {
      // A pipeline's answers come statement by statement, each ended by
      // nothing: read until it can be left, or the connection is gone. A
      // sync point makes sure the server answers what it was sent.
      PQpipelineSync(conn_);
      while (!PQexitPipelineMode(conn_) && PQstatus(conn_) == CONNECTION_OK)
        PQclear(PQgetResult(conn_));
    }
    while (PGresult* r = PQgetResult(conn_)) {
      const auto st = PQresultStatus(r);
      PQclear(r);
      if (st == PGRES_COPY_IN && PQputCopyEnd(conn_, "client gave up") != 1) break;  // lost
      if (st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH) break;
    }
    PQsetnonblocking(conn_, 1);
  }

  static constexpr size_t kMostPrepared = 2000;
  std::map<std::string, Prepared> prepared_;  // by text and parameter types
  long preparedCount_ = 0;
  long pipelineCount_ = 0;
  static constexpr int kMomentMs = 100;
  static constexpr size_t kCopyChunk = 64 * 1024;
  PGconn* conn_;
  bool beginPending_ = false;  // Begin was asked for and nothing sent since
  bool letEventsRun_;
};

}  // namespace

std::unique_ptr<ConnectionBackend> OpenLibpq(const OpenParams& p) {
  const std::string timeout = std::to_string(p.connectTimeout > 0 ? p.connectTimeout : 0);
  // The session's statement limit (milliseconds; 0: none), set when it
  // starts so that no transaction can undo it. It covers lock waits too.
  const std::string options =
      "-c DateStyle=ISO,YMD -c statement_timeout=" +
      std::to_string(p.commandTimeout > 0 ? static_cast<long long>(p.commandTimeout) * 1000 : 0);
  const std::string appName = p.applicationName.empty() ? "Tovrak" : p.applicationName;
  const char* keys[] = {"host",
                        "port",
                        "dbname",
                        "user",
                        "password",
                        "connect_timeout",
                        "client_encoding",
                        "application_name",
                        "options",
                        nullptr};
  const char* values[] = {
      p.host.c_str(),  p.port.c_str(), p.database.c_str(), p.user.c_str(),  p.password.c_str(),
      timeout.c_str(), "UTF8",         appName.c_str(),    options.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 0);  // 0: dbname is a name, never a string
  if (!conn) throw ConnectFailed("[08001] out of memory");
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string text = PQerrorMessage(conn);
    PQfinish(conn);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    throw ConnectFailed(ScrubSecret("[08001] " + text, p.password));
  }
  // Server notices (a cascade of a drop, say) are no errors; libpq would
  // print them on the terminal.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return std::make_unique<PgBackend>(conn, p.letEventsRun);
}

}  // namespace tovrak
