/*
 * Checks that a value is one SQL literal and undoes its quoting, and checks a column list for
 * plain names. ParseLiteral is the only test of a value; DataLineLiterals feeds it each comma
 * piece, converting only the pieces the value rule would change.
 */
#include "format/literal.h"

#include "base/text.h"
#include "format/table_text.h"

namespace tovrak {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNumber(std::string_view v) {
  size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < v.size() && IsDigit(v[i])) ++i, ++intDigits;
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && IsDigit(v[i])) ++i, ++fracDigits;
  }
  // At least one digit on either side of the point: "-.5" and "7." pass, while "-" and "." do not.
  return i == v.size() && intDigits + fracDigits > 0;
}
}  // namespace

std::optional<Literal> ParseLiteral(std::string_view v) {
  if (EqualsNoCase(v, "NULL")) return Literal{Literal::Kind::Null, {}};
  if (IsNumber(v)) return Literal{Literal::Kind::Number, std::string(v)};
  if (v.size() < 2 || v.front() != '\'' || v.back() != '\'') return std::nullopt;
  Literal lit{Literal::Kind::Text, {}};
  const std::string_view inner = v.substr(1, v.size() - 2);
  lit.text.reserve(inner.size());
  // The runs between apostrophes are taken whole.
  constexpr std::string_view kStops("'\0", 2);
  for (size_t i = 0;;) {
    const size_t stop = inner.find_first_of(kStops, i);
    lit.text.append(inner.substr(i, stop - i));
    if (stop == std::string_view::npos) break;
    // Inside the quotes an apostrophe only ever comes doubled; no NUL.
    if (inner[stop] == '\0' || stop + 1 >= inner.size() || inner[stop + 1] != '\'')
      return std::nullopt;
    // A doubled apostrophe becomes one, so 'it''s' gives it's, and the scan resumes after the
    // pair.
    lit.text.push_back('\'');
    i = stop + 2;
  }
  return lit;
}

size_t DataLineLiterals(std::string_view line, std::vector<Literal>& out) {
  out.clear();
  size_t count = 0;
  bool stopped = false;
  for (size_t pos = 0;; ++count) {
    const size_t comma = line.find(',', pos);
    const std::string_view piece = line.substr(pos, comma - pos);
    // After the first non-literal, no more pieces are parsed, but counting goes on so that the
    // return still covers every value of the line.
    if (!stopped) {
      // Only an empty piece and a "#" piece are changed by the value rule;
      // every other piece is checked where it stands.
      const bool changed = piece.empty() || piece.front() == '#';
      std::optional<Literal> lit =
          changed ? ParseLiteral(ConvertPiece(piece)) : ParseLiteral(piece);
      if (lit)
        out.push_back(std::move(*lit));
      else
        stopped = true;
    }
    // A line with no comma is one value, and a trailing comma adds an empty one that the value
    // rule makes NULL: "1," gives two values.
    if (comma == std::string_view::npos) return count + 1;
    pos = comma + 1;
  }
}

bool IsPlainColumnList(std::string_view line) {
  size_t pos = 0;
  while (true) {
    size_t comma = line.find(',', pos);
    if (!IsPlainIdentifier(line.substr(pos, comma - pos))) return false;
    if (comma == std::string_view::npos) return true;
    pos = comma + 1;
  }
}

}  // namespace tovrak
