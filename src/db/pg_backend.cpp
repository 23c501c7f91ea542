// The libpq backend: PostgreSQL's own client library.
#include <libpq-fe.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "db/backend.h"
#include "db/connection_string.h"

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
 public:
  explicit PgBackend(PGconn* conn) : conn_(conn) {}
  ~PgBackend() override { PQfinish(conn_); }

  Recordset Execute(const std::string& sql, long* rowsAffected, int commandTimeout) override {
    SetTimeout(commandTimeout);
    Result r(PQexec(conn_, sql.c_str()));
    Check(r.get());
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
      if (rowsAffected) {
        const char* n = PQcmdTuples(r.get());
        *rowsAffected = (n && *n) ? std::strtol(n, nullptr, 10) : 0;
      }
      return Recordset();
    }
    if (rowsAffected) *rowsAffected = -1;
    const int cols = PQnfields(r.get());
    const int rows = PQntuples(r.get());
    std::vector<Field> fields;
    for (int c = 0; c < cols; ++c)
      fields.push_back({PQfname(r.get(), c), AdoTypeOf(PQftype(r.get(), c))});
    std::vector<std::vector<std::optional<std::string>>> data(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      auto& row = data[static_cast<size_t>(i)];
      row.reserve(static_cast<size_t>(cols));
      for (int c = 0; c < cols; ++c) {
        if (PQgetisnull(r.get(), i, c)) {
          row.emplace_back(std::nullopt);
          continue;
        }
        std::string v(PQgetvalue(r.get(), i, c), static_cast<size_t>(PQgetlength(r.get(), i, c)));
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

  void Begin() override { Execute("BEGIN", nullptr, 0); }
  void Commit() override {
    SetTimeout(0);
    Result r(PQexec(conn_, "COMMIT"));
    Check(r.get());
    // An aborted transaction answers COMMIT with the tag ROLLBACK and no error.
    if (std::string_view(PQcmdStatus(r.get())) != "COMMIT") throw CommitRolledBack();
  }
  void Rollback() override { Execute("ROLLBACK", nullptr, 0); }
  bool IsSqlServer() const override { return false; }
  bool TakesStatementBatches() const override { return true; }

  void BulkLoad(const std::string& table, const std::vector<std::string>& columns,
                const std::vector<BulkRow>& rows) override {
    std::string sql = "COPY " + table + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i) sql += ",";
      sql += columns[i];
    }
    sql += ") FROM STDIN";
    Result start(PQexec(conn_, sql.c_str()));
    if (PQresultStatus(start.get()) != PGRES_COPY_IN) Check(start.get());
    std::string line;
    bool sent = true;
    for (const auto& row : rows) {
      line.clear();
      for (size_t c = 0; c < row.size(); ++c) {
        if (c) line += '\t';
        if (!row[c]) {
          line += "\\N";
          continue;
        }
        for (char ch : *row[c]) {
          switch (ch) {
            case '\\':
              line += "\\\\";
              break;
            case '\t':
              line += "\\t";
              break;
            case '\n':
              line += "\\n";
              break;
            case '\r':
              line += "\\r";
              break;
            default:
              line += ch;
          }
        }
      }
      line += '\n';
      if (PQputCopyData(conn_, line.data(), static_cast<int>(line.size())) != 1) {
        sent = false;
        break;
      }
    }
    if (PQputCopyEnd(conn_, sent ? nullptr : "client stopped sending") != 1) sent = false;
    Result end(PQgetResult(conn_));
    while (PGresult* more = PQgetResult(conn_)) PQclear(more);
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
  void SetTimeout(int seconds) {
    if (seconds == timeout_) return;
    Result r(PQexec(conn_, ("SET statement_timeout = " + std::to_string(seconds * 1000)).c_str()));
    Check(r.get());
    timeout_ = seconds;
  }

  PGconn* conn_;
  int timeout_ = 0;  // the server's default: no limit
};

}  // namespace

std::unique_ptr<ConnectionBackend> OpenLibpq(const OpenParams& p) {
  const std::string timeout = std::to_string(p.connectTimeout > 0 ? p.connectTimeout : 0);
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
  const char* values[] = {p.host.c_str(), p.port.c_str(),     p.database.c_str(),
                          p.user.c_str(), p.password.c_str(), timeout.c_str(),
                          "UTF8",         "Tovrak",           "-c DateStyle=ISO,YMD",
                          nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 0);  // 0: dbname is a name, never a string
  if (!conn) throw Error(8001, "[08001] out of memory");
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string text = PQerrorMessage(conn);
    PQfinish(conn);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    throw Error(8001, ScrubSecret("[08001] " + text, p.password));
  }
  // Server notices (a cascade of a drop, say) are no errors; libpq would
  // print them on the terminal.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return std::make_unique<PgBackend>(conn);
}

}  // namespace tovrak
