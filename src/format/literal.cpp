#include "format/literal.h"

#include "base/text.h"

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
  return i == v.size() && intDigits + fracDigits > 0;
}
}  // namespace

std::optional<Literal> ParseLiteral(std::string_view v) {
  if (EqualsNoCase(v, "NULL")) return Literal{Literal::Kind::Null, {}};
  if (IsNumber(v)) return Literal{Literal::Kind::Number, std::string(v)};
  if (v.size() < 2 || v.front() != '\'' || v.back() != '\'') return std::nullopt;
  Literal lit{Literal::Kind::Text, {}};
  lit.text.reserve(v.size() - 2);
  for (size_t i = 1; i + 1 < v.size(); ++i) {
    if (v[i] == '\'') {
      // Inside the quotes an apostrophe only ever comes doubled.
      if (i + 2 >= v.size() || v[i + 1] != '\'') return std::nullopt;
      ++i;
    }
    if (v[i] == '\0') return std::nullopt;
    lit.text.push_back(v[i]);
  }
  return lit;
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
