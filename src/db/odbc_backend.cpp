// The ODBC backend (unixODBC): SQL Server through FreeTDS, or any driver
// named in an explicit ODBC string. Text crosses the driver manager as
// UTF-16 (the W functions), so no code page of the driver matters.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "db/backend.h"
#include "db/connection_string.h"
#include "db/server_text.h"

namespace tovrak {

namespace {

std::basic_string<SQLWCHAR> ToWide(const std::string& s) {
  std::basic_string<SQLWCHAR> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1f;
      len = 2;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0f;
      len = 3;
    } else {
      cp = c & 0x07;
      len = 4;
    }
    for (int k = 1; k < len && i + static_cast<size_t>(k) < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3f);
    i += static_cast<size_t>(len);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<SQLWCHAR>(0xD800 + (cp >> 10));
      out += static_cast<SQLWCHAR>(0xDC00 + (cp & 0x3ff));
    } else {
      out += static_cast<SQLWCHAR>(cp);
    }
  }
  return out;
}

std::string ToUtf8(const SQLWCHAR* w, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = w[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (w[++i] - 0xDC00);
    if (cp < 0x80)
      out += static_cast<char>(cp);
    else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }
  return out;
}

int AdoTypeOf(SQLSMALLINT t) {
  switch (t) {
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return adDBTimeStamp;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return adDBDate;
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_BIGINT:
    case SQL_TINYINT:
      return adInteger;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
      return adDouble;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return adNumeric;
    case SQL_BIT:
      return adBoolean;
    default:
      return adVarWChar;
  }
}

// The first diagnostic record of a handle: SQLSTATE, native code, message;
// `secret` is scrubbed from it (only a failed connection passes one).
ErrorInfo Diagnose(SQLSMALLINT type, SQLHANDLE h, const std::string& secret = {}) {
  SQLWCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLWCHAR msg[2048];
  SQLSMALLINT len = 0;
  std::string code = "HY000", text = "unknown ODBC error";
  if (h && SQL_SUCCEEDED(SQLGetDiagRecW(type, h, 1, state, &native, msg, 2047, &len))) {
    code = ToUtf8(state, 5);
    text = ToUtf8(msg, static_cast<size_t>(len < 2047 ? len : 2047));
  }
  long number = native;
  if (number == 0) {  // no native code: the SQLSTATE as with libpq
    bool digits = true;
    for (char c : code) digits = digits && c >= '0' && c <= '9';
    number = std::strtol(code.c_str(), nullptr, digits ? 10 : 36);
  }
  return {number, ScrubSecret("[" + code + "] " + text, secret)};
}

class OdbcBackend : public ConnectionBackend {
 public:
  OdbcBackend(SQLHENV env, SQLHDBC dbc, int commandTimeout)
      : env_(env), dbc_(dbc), commandTimeout_(commandTimeout > 0 ? commandTimeout : 0) {
    SQLWCHAR name[128];
    SQLSMALLINT len = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_DBMS_NAME, name, sizeof name, &len)))
      dbms_ = UCase(ToUtf8(name, static_cast<size_t>(len) / sizeof(SQLWCHAR)));
  }
  ~OdbcBackend() override {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  // A text of several statements (a SQL Server batch) answers with a result
  // for each statement that returns rows or counts the rows it changed (and
  // on SQL Server, unless NOCOUNT is on, for what a trigger or procedure
  // changed inside it), each reached by SQLMoreResults. The rows are those
  // of the first result with columns, however many counts come ahead of it;
  // every result after it is read too, so that a statement refused there
  // fails the call. The count is -1 when there are rows; otherwise that of
  // the last result that reports one (a statement's own count follows those
  // of its triggers), 0 when none does.
  Recordset Execute(const std::string& sql, long* rowsAffected) override {
    StatementHandle st = NewStatement();
    auto wide = ToWide(sql);
    SQLRETURN rc = SQLExecDirectW(st.get(), wide.data(), static_cast<SQLINTEGER>(wide.size()));
    std::optional<Recordset> rows;
    long count = 0;
    for (bool first = true;; first = false) {
      // SQL_NO_DATA from the execution: a first statement that changed no
      // row; from SQLMoreResults: no result left.
      if (!first && (rc = SQLMoreResults(st.get())) == SQL_NO_DATA) break;
      if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, st.get());
      SQLSMALLINT cols = 0;
      SQLNumResultCols(st.get(), &cols);
      if (cols > 0) {
        Recordset read = ReadResult(st.get(), rc, nullptr);
        if (!rows) rows = std::move(read);
        continue;
      }
      // A count of -1 (a PRINT, the end of a procedure) reports nothing.
      SQLLEN n = -1;
      if (rc == SQL_NO_DATA)
        count = 0;
      else if (SQL_SUCCEEDED(SQLRowCount(st.get(), &n)) && n >= 0)
        count = static_cast<long>(n);
    }
    if (rowsAffected) *rowsAffected = rows ? -1 : count;
    return rows ? std::move(*rows) : Recordset();
  }

  // Inside a transaction the statements go to the server as one text of up
  // to kSeriesChunk statements, behind a savepoint. When any of them is
  // refused, or the driver does not answer with one result per statement,
  // the text is undone to the savepoint and its statements run again one by
  // one: each outcome is then the one it has alone, and on SQL Server no
  // statement after a refusal stays done. Outside a transaction every
  // statement commits on its own, so they go one by one.
  std::vector<StatementOutcome> ExecuteSeries(const std::vector<std::string>& sqls,
                                              bool inTransaction) override {
    if (!inTransaction || !batches_ || sqls.size() < 2)
      return ConnectionBackend::ExecuteSeries(sqls, inTransaction);
    std::vector<StatementOutcome> out;
    out.reserve(sqls.size());
    for (size_t start = 0; start < sqls.size(); start += kSeriesChunk) {
      const size_t end = std::min(sqls.size(), start + kSeriesChunk);
      const std::vector<std::string> chunk(sqls.begin() + static_cast<long>(start),
                                           sqls.begin() + static_cast<long>(end));
      std::vector<StatementOutcome> done = RunChunk(chunk);
      const bool stopped = FirstFailure(done) < done.size();
      for (auto& o : done) out.push_back(std::move(o));
      if (!stopped) continue;
      while (out.size() < sqls.size()) out.push_back({true, {}, {}, 0});
      break;
    }
    return out;
  }

  void Begin() override { SetAutoCommit(false); }
  void Commit() override {
    // psqlODBC answers a commit of an aborted transaction with success and
    // rolls back: PostgreSQL is asked first, and an aborted transaction
    // refuses any statement. (SQL Server refuses such a commit itself.)
    if (dbms_.find("POSTGRES") != std::string::npos) {
      try {
        Execute("SELECT 1", nullptr);
      } catch (const Error& e) {
        try {
          End(SQL_ROLLBACK);
        } catch (const Error&) {
          // the probe's error is the one to report
        }
        if (std::string_view(e.what()).starts_with("[25P02]")) throw CommitRolledBack();
        throw;
      }
    }
    End(SQL_COMMIT);
  }
  void Rollback() override { End(SQL_ROLLBACK); }
  bool IsSqlServer() const override { return dbms_.find("SQL SERVER") != std::string::npos; }

  // Multi-row INSERT batches; when a batch is refused, its rows are tried
  // one by one to name the row the server refuses.
  void BulkLoad(const std::string& table, const std::vector<std::string>& columns,
                const std::vector<BulkRow>& rows) override {
    constexpr size_t kBatch = 500;  // SQL Server takes at most 1000 rows per VALUES
    const bool sqlServer = IsSqlServer();
    const std::string sp = "tovrak_bulk_batch";
    for (size_t start = 0; start < rows.size(); start += kBatch) {
      const size_t end = std::min(rows.size(), start + kBatch);
      Execute(SavepointText(sqlServer, sp), nullptr);
      try {
        Execute(BulkInsertText(sqlServer, table, columns, rows, start, end), nullptr);
        continue;
      } catch (const Error&) {
        Execute(RollbackToSavepointText(sqlServer, sp), nullptr);
      }
      for (size_t r = start; r < end; ++r) {
        try {
          Execute(BulkInsertText(sqlServer, table, columns, rows, r, r + 1), nullptr);
        } catch (const Error& e) {
          throw BulkLoadError(e.number(), e.what(), r + 1);
        }
      }
      throw BulkLoadError(InvalidCall("Bulk load: a batch was refused but none of its rows alone"),
                          0);
    }
  }

 private:
  using StatementHandle = std::unique_ptr<void, void (*)(void*)>;
  static constexpr size_t kSeriesChunk = 500;
  static constexpr const char* kSeriesMark = "tovrak_series";

  StatementHandle NewStatement() {
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) Fail(SQL_HANDLE_DBC, dbc_);
    StatementHandle guard(st, [](void* h) { SQLFreeHandle(SQL_HANDLE_STMT, h); });
    // The driver cancels a statement (a lock wait too) that runs longer.
    SQLSetStmtAttrW(st, SQL_ATTR_QUERY_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(commandTimeout_)), 0);
    return guard;
  }

  // The current result of `st` (`rc` the call that reached it): its rows, or
  // the rows it changed.
  Recordset ReadResult(SQLHSTMT st, SQLRETURN rc, long* rowsAffected) {
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st, &cols);
    if (cols == 0) {
      if (rowsAffected) {
        SQLLEN n = 0;
        *rowsAffected = (rc == SQL_NO_DATA || !SQL_SUCCEEDED(SQLRowCount(st, &n)) || n < 0)
                            ? 0
                            : static_cast<long>(n);
      }
      return Recordset();
    }
    if (rowsAffected) *rowsAffected = -1;
    std::vector<Field> fields;
    for (SQLSMALLINT c = 1; c <= cols; ++c) {
      SQLWCHAR name[256];
      SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      if (!SQL_SUCCEEDED(
              SQLDescribeColW(st, c, name, 255, &nameLen, &type, &size, &digits, &nullable)))
        Fail(SQL_HANDLE_STMT, st);
      fields.push_back(
          {ToUtf8(name, static_cast<size_t>(nameLen < 255 ? nameLen : 255)), AdoTypeOf(type)});
    }
    std::vector<std::vector<std::optional<std::string>>> data;
    while (true) {
      rc = SQLFetch(st);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, st);
      auto& row = data.emplace_back();
      for (SQLSMALLINT c = 1; c <= cols; ++c)
        row.push_back(ReadColumn(st, c, fields[static_cast<size_t>(c - 1)].type));
    }
    return Recordset(std::move(fields), std::move(data));
  }

  // One chunk of a series; see ExecuteSeries.
  std::vector<StatementOutcome> RunChunk(const std::vector<std::string>& sqls) {
    const bool sqlServer = IsSqlServer();
    try {
      Execute(SavepointText(sqlServer, kSeriesMark), nullptr);
    } catch (const Error&) {
      // An aborted transaction, or no savepoint to be had: the statements
      // alone say what they meet.
      return ConnectionBackend::ExecuteSeries(sqls, true);
    }
    std::vector<StatementOutcome> out(sqls.size());
    size_t done = 0;  // results read, in the order of the statements
    std::optional<ErrorInfo> refusal;
    bool clean = false;
    {
      std::string text;
      for (const std::string& sql : sqls) text += sql + "\n;\n";
      StatementHandle st = NewStatement();
      auto wide = ToWide(text);
      SQLRETURN rc = SQLExecDirectW(st.get(), wide.data(), static_cast<SQLINTEGER>(wide.size()));
      try {
        for (; done < sqls.size(); ++done) {
          if (done > 0) rc = SQLMoreResults(st.get());
          if (done > 0 && rc == SQL_NO_DATA) break;  // fewer results than statements
          if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, st.get());
          out[done].rows = ReadResult(st.get(), rc, &out[done].rowsAffected);
        }
        // Exactly one result per statement, or this driver gives no batches.
        clean = done == sqls.size() && SQLMoreResults(st.get()) == SQL_NO_DATA;
        batches_ = clean;
      } catch (const Error& e) {
        refusal = e.info();
      }
    }
    if (clean) {
      if (!sqlServer) Execute("RELEASE SAVEPOINT " + std::string(kSeriesMark), nullptr);
      return out;
    }
    try {
      Execute(RollbackToSavepointText(sqlServer, kSeriesMark), nullptr);
    } catch (const Error&) {
      // The refusal ended the whole transaction (SQL Server's XACT_ABORT):
      // it is reported where it was met, as it would have been alone.
      if (!refusal) throw;
      out[done] = StatementOutcome{false, refusal, {}, 0};
      for (size_t i = done + 1; i < out.size(); ++i) out[i] = {true, {}, {}, 0};
      return out;
    }
    return ConnectionBackend::ExecuteSeries(sqls, true);
  }

  std::optional<std::string> ReadColumn(SQLHSTMT st, SQLSMALLINT c, int type) {
    std::basic_string<SQLWCHAR> value;
    SQLWCHAR buf[1024];
    while (true) {
      SQLLEN ind = 0;
      SQLRETURN rc =
          SQLGetData(st, static_cast<SQLUSMALLINT>(c), SQL_C_WCHAR, buf, sizeof buf, &ind);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, st);
      if (ind == SQL_NULL_DATA) return std::nullopt;
      const size_t room = sizeof buf / sizeof(SQLWCHAR) - 1;
      size_t got = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) / sizeof(SQLWCHAR) > room)
                       ? room
                       : static_cast<size_t>(ind) / sizeof(SQLWCHAR);
      value.append(buf, got);
      if (rc == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more to come
    }
    std::string v = ToUtf8(value.data(), value.size());
    if (type == adDBDate || type == adDBTimeStamp) return NormalizeDateText(v, type);
    if (type == adNumeric || type == adDouble) return TrimDecimalText(v);
    if (type == adBoolean) return std::string(v == "1" ? "True" : "False");
    return v;
  }

  void SetAutoCommit(bool on) {
    if (!SQL_SUCCEEDED(SQLSetConnectAttrW(
            dbc_, SQL_ATTR_AUTOCOMMIT,
            reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0)))
      Fail(SQL_HANDLE_DBC, dbc_);
  }

  void End(SQLSMALLINT how) {
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, how);
    const ErrorInfo e = SQL_SUCCEEDED(rc) ? ErrorInfo{} : Diagnose(SQL_HANDLE_DBC, dbc_);
    SetAutoCommit(true);
    if (!SQL_SUCCEEDED(rc)) throw Error(e.number, e.description);
  }

  [[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE h) {
    const ErrorInfo e = Diagnose(type, h);
    throw Error(e.number, e.description);
  }

  SQLHENV env_;
  SQLHDBC dbc_;
  SQLULEN commandTimeout_;
  std::string dbms_;
  bool batches_ = true;  // the driver answers a text of statements with one result each
};

}  // namespace

std::unique_ptr<ConnectionBackend> OpenOdbc(const std::string& connStr, const std::string& secret,
                                            int connectTimeout, int commandTimeout) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw ConnectFailed("[08001] ODBC environment could not be created");
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw ConnectFailed("[08001] ODBC connection could not be created");
  }
  SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connectTimeout)), 0);
  SQLSetConnectAttrW(dbc, SQL_ATTR_CONNECTION_TIMEOUT,
                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connectTimeout)), 0);
  auto wide = ToWide(connStr);
  const SQLRETURN rc =
      SQLDriverConnectW(dbc, nullptr, wide.data(), static_cast<SQLSMALLINT>(wide.size()), nullptr,
                        0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    const ErrorInfo e = Diagnose(SQL_HANDLE_DBC, dbc, secret);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (!e.number) throw ConnectFailed(e.description);
    throw Error(e.number, e.description);
  }
  return std::make_unique<OdbcBackend>(env, dbc, commandTimeout);
}

}  // namespace tovrak
