/*
 * Chooses a connection's SQL dialect from a fixed table keyed by a seven-letter provider prefix,
 * and turns dates and strings into SQL literal text. DialectFor builds the key and SetDBType
 * applies the result to a Connection, reporting any failure instead of throwing. The QuotDate
 * overloads wrap a formatted date in the dialect's date quote. QuotStr and QuotCleanStr double
 * apostrophes before anything else, so a quote inside the value cannot end the literal.
 */
#include "db/dialect.h"

#include "base/date_format.h"
#include "base/errors.h"
#include "base/logs.h"
#include "base/text.h"
#include "db/connection.h"

namespace tovrak {

namespace {
struct Dialect {
  const char* key;
  const char* type;
  const char* now;
  const char* dateQuote;
  const char* newIdSql;
};

constexpr char kIdentity[] = " SELECT @@IDENTITY AS 'NewRNo' ";
constexpr char kLastval[] = " SELECT lastval() AS NewRNo ";

constexpr Dialect kDialects[] = {
    {"SQLOLED", "MS_SQL", "getDate()", "'", kIdentity},
    {"MSDAORA", "ORACLE", "SYSDATE", "TO_DATE", kIdentity},
    {"MSDASQL", "PG_SQL", "now()", "'", kLastval},
    {"MICROSO", "ACCESS", "now()", "#", kIdentity},
    {"POSTGRE", "PG_SQL", "now()", "'", kLastval},
};
// Used when no table row's key matches, e.g. for an unknown provider.
constexpr Dialect kOther = {"", "SQL_DB", "getDate()", "'", kIdentity};

std::string Replace(std::string s, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Moving past the inserted text keeps a replacement that contains `from` from being replaced
    // again; for "'" to "''" the loop would otherwise never end.
    pos += to.size();
  }
  return s;
}

// Trims after escaping, so the outer blanks of the value are dropped from the literal.
std::string Quoted(std::string text) { return "'" + Trim(text) + "'"; }
}  // namespace

SqlDialect DialectFor(const std::string& provider, const std::string& connectionString,
                      std::optional<std::string> dialectKey) {
  const std::string text = UCase(connectionString);
  const size_t at = text.find("POSTGRESQL");
  // The at > 0 test excludes a match at the very first character. Example: provider "SQLOLEDB.1"
  // gives "SQLOLED" and so MS_SQL, while "Provider=MSDASQL;DRIVER={PostgreSQL Unicode}" gives
  // "POSTGRE".
  std::string key = (at != std::string::npos && at > 0) ? "POSTGRE" : UCase(provider.substr(0, 7));
  if (dialectKey) key = *dialectKey;
  const Dialect* d = &kOther;
  for (const auto& row : kDialects)
    if (key == row.key) d = &row;
  return SqlDialect{d->type, d->now, d->dateQuote, d->newIdSql};
}

void SetDBType(Connection* conn, std::optional<std::string> dialectKey) {
  try {
    if (!conn) throw NoObject();
    conn->SetDialect(DialectFor(conn->Provider(), conn->ConnectionString(), std::move(dialectKey)));
  } catch (...) {
    ReportError("basADODB_SetDBType", CurrentError());
  }
}

std::string QuotDate(const DateTime& value, const SqlDialect& dialect,
                     std::string_view providerKey) {
  if (!value.IsValid()) return "NULL";
  const std::string text = FormatDate(value, "YYYY/MM/DD HH:MM:SS");
  const std::string toDate = "TO_DATE('" + text + "','YYYY/MM/DD HH24:MI:SS')";
  // Example: 5 March 2024 14:07:09 becomes TO_DATE('2024/03/05 14:07:09','YYYY/MM/DD HH24:MI:SS'),
  // or #2024/03/05 14:07:09# for ACCESS.
  if (providerKey == "MSDAORA" || dialect.dateQuote == "TO_DATE") return toDate;
  return dialect.dateQuote + text + dialect.dateQuote;
}

std::string QuotDate(std::optional<std::string_view> value, const SqlDialect& dialect,
                     std::string_view providerKey) {
  if (!value) return "NULL";
  const auto d = ParseDate(*value);
  return d ? QuotDate(*d, dialect, providerKey) : "NULL";
}

std::string QuotStr(std::optional<std::string_view> value) {
  if (!value) return "''";
  return Quoted(Replace(std::string(*value), "'", "''"));
}

std::string QuotCleanStr(std::optional<std::string_view> value) {
  if (!value) return "''";
  std::string s = Replace(std::string(*value), "'", "''");
  s = Replace(s, ",", "");
  s = Replace(s, "\r\n", "");
  s = Replace(s, "\n", "");
  return Quoted(s);
}

}  // namespace tovrak
