/*
 * Recognises the section and file-date lines of the table text format, splits data lines at commas
 * and applies the value rule, and joins values into an INSERT statement without quoting anything
 * itself.
 */
#include "format/table_text.h"

namespace tovrak {

bool IsSectionHeader(std::string_view line) { return line.starts_with("TABLECSV"); }

bool IsFileDateLine(std::string_view line) { return line.starts_with("FILEDATE"); }

std::string TextAfterSeparator(std::string_view line) {
  // Nine characters, the ninth may in theory be a double-byte one.
  size_t i = 0;
  // A byte of the form 10xxxxxx is counted together with the byte before it, so "TABLECSV_Orders"
  // gives "Orders".
  for (int chars = 0; chars < 9 && i < line.size(); ++chars) {
    ++i;
    while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(line.substr(i));
}

std::string ConvertPiece(std::string_view piece) {
  if (piece.empty()) return "NULL";
  std::string out(piece);
  // Only a leading '#' switches the rule on, and then every '#' in the piece turns: "#a#b#" gives
  // "'a'b'", while "a#b" stays as it is.
  if (out.front() == '#')
    for (char& c : out)
      if (c == '#') c = '\'';
  return out;
}

std::vector<std::string> SplitCommas(std::string_view line) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    const size_t comma = line.find(',', pos);
    // An empty line still gives one empty piece, and a trailing comma gives a last empty one.
    out.emplace_back(line.substr(pos, comma - pos));
    if (comma == std::string_view::npos) return out;
    pos = comma + 1;
  }
}

std::vector<std::string> DataLineValues(std::string_view line) {
  std::vector<std::string> values = SplitCommas(line);
  for (std::string& v : values) v = ConvertPiece(v);
  return values;
}

std::string RowStatement(std::string_view table, std::string_view columnList,
                         const std::vector<std::string>& values) {
  std::string sql;
  sql.reserve(32 + table.size() + columnList.size() + values.size() * 12);
  sql.append("INSERT INTO ").append(table).append(" ( ").append(columnList).append(" ) ");
  sql.append(" Values ( ");
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) sql.push_back(',');
    sql.append(values[i]);
  }
  sql.append(" ) ");
  return sql;
}

}  // namespace tovrak
