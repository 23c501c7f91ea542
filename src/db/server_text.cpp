/*
 * Builds server-specific statement text by concatenation: savepoint commands, quoted identifiers,
 * and multi-row INSERTs whose text values have single quotes doubled.
 */
#include "db/server_text.h"

namespace tovrak {

std::string SavepointText(bool sqlServer, const std::string& name) {
  return (sqlServer ? "SAVE TRANSACTION " : "SAVEPOINT ") + name;
}

std::string RollbackToSavepointText(bool sqlServer, const std::string& name) {
  return (sqlServer ? "ROLLBACK TRANSACTION " : "ROLLBACK TO SAVEPOINT ") + name;
}

std::string QuoteName(bool sqlServer, std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (sqlServer) return "[" + std::string(name) + "]";
  std::string quoted = "\"";
  // Only ASCII A to Z is lowered, byte by byte, so UTF-8 bytes of other scripts pass unchanged.
  for (char c : name) quoted += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return quoted + "\"";
}

std::string QuoteNameList(bool sqlServer, std::string_view names) {
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t comma = names.find(',', pos);
    // pos is zero only for the first piece, so a comma goes before every later one.
    if (pos) out += ",";
    // On the last piece comma is npos and comma - pos wraps, so substr takes the rest: "a,b"
    // yields "a", then pos 2 and "b".
    out += QuoteName(sqlServer, names.substr(pos, comma - pos));
    if (comma == std::string_view::npos) return out;
    pos = comma + 1;
  }
}

std::string QuoteNameList(bool sqlServer, const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ",";
    out += QuoteName(sqlServer, names[i]);
  }
  return out;
}

namespace {
std::string RowValues(bool sqlServer, const BulkRow& row) {
  std::string v = "(";
  for (size_t c = 0; c < row.size(); ++c) {
    if (c) v += ",";
    if (!row[c]) {
      v += "NULL";
      continue;
    }
    v += sqlServer ? "N'" : "'";
    for (char ch : *row[c]) {
      v += ch;
      // Doubling each quote keeps the value one literal, e.g. O'Neil becomes 'O''Neil'.
      if (ch == '\'') v += '\'';
    }
    v += "'";
  }
  return v + ")";
}
}  // namespace

std::string BulkInsertText(bool sqlServer, const std::string& table,
                           const std::vector<std::string>& columns,
                           const std::vector<BulkRow>& rows, size_t from, size_t to) {
  std::string sql = "INSERT INTO " + QuoteName(sqlServer, table) + " (" +
                    QuoteNameList(sqlServer, columns) + ") VALUES ";
  // rows[r] is indexed directly, so the caller keeps from <= to <= rows.size().
  for (size_t r = from; r < to; ++r) {
    if (r > from) sql += ",";
    sql += RowValues(sqlServer, rows[r]);
  }
  return sql;
}

}  // namespace tovrak
