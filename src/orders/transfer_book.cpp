#include "orders/transfer_book.h"

#include <cstdint>

#include "base/date_format.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/headquarters.h"
#include "db/params.h"
#include "db/session_mark.h"

namespace tovrak {

namespace {

bool IsSqlServer(const SqlDialect& d) { return d.type == "MS_SQL"; }

// The day as one number, yyyymmdd; a text that is no date gets a number
// of its own from its bytes (it transfers nothing anyway).
std::int32_t DayNumber(const std::string& day) {
  if (const auto d = ParseDate(day)) return d->year * 10000 + d->month * 100 + d->day;
  std::uint32_t h = 2166136261u;
  for (const unsigned char c : day) h = (h ^ c) * 16777619u;
  return static_cast<std::int32_t>(h & 0x7fffffffu);
}

// "Tvrk": the first number of every transfer lock's key.
constexpr std::int32_t kTransferLockClass = 0x5476726b;

std::string Day(const SqlDialect& d, const std::string& day) {
  return QuotDate(std::string_view(day), d);
}

// The server's time as the table keeps it.
std::string Now(const SqlDialect& d) { return IsSqlServer(d) ? "GETDATE()" : "now()"; }

// An error text cut to fit LastError, never inside a UTF-8 character.
std::string ErrorText(const std::string& error) {
  constexpr size_t kMax = 900;
  if (error.size() <= kMax) return error;
  size_t end = kMax;
  while (end > 0 && (static_cast<unsigned char>(error[end]) & 0xc0) == 0x80) --end;
  return error.substr(0, end);
}

}  // namespace

std::string TransferHolder() { return CurrentHolderName(); }

std::string TransferLockSql(const SqlDialect& dialect, const std::string& day) {
  const std::string n = std::to_string(DayNumber(day));
  if (IsSqlServer(dialect))
    // Owned by the transaction: freed by its commit or rollback. A result
    // below 0 is a lock not granted, which must not pass for one.
    // A driver in manual-commit mode may open the transaction only at the
    // first statement that reads a table (implicit transactions), and a
    // lock owned by the transaction needs one: the read of ORDERSUM opens it.
    return "DECLARE @r int; SELECT @r = COUNT(*) FROM ORDERSUM WHERE 1 = 0; "
           "EXEC @r = sp_getapplock @Resource = N'TovrakTransfer:" +
           n +
           "', @LockMode = 'Exclusive', @LockOwner = 'Transaction'; "
           "IF @r < 0 RAISERROR(N'TovrakTransfer lock refused (%d)', 16, 1, @r)";
  return "select pg_advisory_xact_lock(" + std::to_string(kTransferLockClass) + ", " + n + ")";
}

std::string TransferOwedSql(const SqlDialect& dialect, const std::string& day,
                            const std::string& holder) {
  const std::string d = Day(dialect, day), who = QuotStr(holder), now = Now(dialect);
  // HOLDLOCK: two services marking the day at once must not both insert it.
  if (IsSqlServer(dialect))
    return "MERGE TovrakTransfer WITH (HOLDLOCK) AS t USING (SELECT CAST(" + d +
           " AS date) AS OPDate) AS s ON t.OPDate = s.OPDate WHEN NOT MATCHED THEN INSERT (OPDate, "
           "Status, Holder, Stamp) VALUES (s.OPDate, 'owed', " +
           who + ", " + now + ");";
  return "insert into TovrakTransfer (OPDate, Status, Holder, Stamp) values (" + d + ", 'owed', " +
         who + ", " + now + ") on conflict (OPDate) do nothing";
}

std::string OwedTransfersSql(const SqlDialect& dialect) {
  if (IsSqlServer(dialect))
    return "SELECT CONVERT(char(10), OPDate, 111) AS day FROM TovrakTransfer WHERE Status = "
           "'owed' ORDER BY OPDate";
  return "select to_char(OPDate, 'YYYY/MM/DD') as day from TovrakTransfer where Status = 'owed'"
         " order by OPDate";
}

std::string TransferStatusSql(const SqlDialect& dialect, const std::string& day) {
  return "select Status as status, Holder as holder from TovrakTransfer where OPDate = " +
         Day(dialect, day);
}

std::string TransferDoneSql(const SqlDialect& dialect, const std::string& day,
                            const std::string& holder, long rows, const std::string& pieces,
                            bool addRow) {
  const std::string d = Day(dialect, day), who = QuotStr(holder), now = Now(dialect),
                    n = std::to_string(rows);
  const std::string set = "Status = 'done', Holder = " + who + ", Stamp = " + now +
                          ", SumRows = " + n + ", SumPieces = " + pieces + ", LastError = NULL";
  if (!addRow) return "update TovrakTransfer set " + set + " where OPDate = " + d;
  if (IsSqlServer(dialect))
    return "MERGE TovrakTransfer WITH (HOLDLOCK) AS t USING (SELECT CAST(" + d +
           " AS date) AS OPDate) AS s ON t.OPDate = s.OPDate WHEN MATCHED THEN UPDATE SET " + set +
           " WHEN NOT MATCHED THEN INSERT (OPDate, Status, Holder, Stamp, SumRows, SumPieces) "
           "VALUES (s.OPDate, 'done', " +
           who + ", " + now + ", " + n + ", " + pieces + ");";
  return "insert into TovrakTransfer (OPDate, Status, Holder, Stamp, SumRows, SumPieces) values (" +
         d + ", 'done', " + who + ", " + now + ", " + n + ", " + pieces +
         ") on conflict (OPDate) do update set " + set;
}

std::string TransferErrorSql(const SqlDialect& dialect, const std::string& day,
                             const std::string& holder, const std::string& error) {
  return "update TovrakTransfer set LastError = " + QuotStr(ErrorText(error)) +
         ", Holder = " + QuotStr(holder) + ", Stamp = " + Now(dialect) +
         " where OPDate = " + Day(dialect, day) + " and Status = 'owed'";
}

namespace {
// Why a statement on the table failed: the table is missing while the
// database answers, or the database is out of reach.
BookAnswer Missing(Headquarters& hq) {
  return hq.Answers() ? BookAnswer::NoTable : BookAnswer::Unreachable;
}
}  // namespace

BookAnswer OweTransfer(Headquarters& hq, const std::string& day) {
  try {
    Connection& conn = hq.Require();
    if (!DBTableExists(&conn, kTransferTable)) return Missing(hq);
    conn.Execute(TransferOwedSql(conn.Dialect(), day, TransferHolder()));
    return BookAnswer::Recorded;
  } catch (...) {
    return Missing(hq);
  }
}

std::optional<std::vector<std::string>> OwedTransfers(Headquarters& hq) {
  try {
    Connection& conn = hq.Require();
    if (!DBTableExists(&conn, kTransferTable)) return std::nullopt;
    std::vector<std::string> days;
    for (Recordset rs = conn.Execute(OwedTransfersSql(conn.Dialect())); !rs.Eof(); rs.MoveNext())
      days.push_back(rs.Text("day"));
    return days;
  } catch (...) {
    return std::nullopt;
  }
}

void RecordTransferError(Headquarters& hq, const std::string& day, const ErrorInfo& why) noexcept {
  try {
    Connection& conn = hq.Require();
    if (!DBTableExists(&conn, kTransferTable)) return;
    conn.Execute(TransferErrorSql(conn.Dialect(), day, TransferHolder(),
                                  std::to_string(why.number) + " " + why.description));
  } catch (...) {
  }
}

}  // namespace tovrak
