#include "literal_params.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>

namespace tovrak::bench {

namespace {

constexpr Oid kUntyped = 0, kInt8 = 20, kInt4 = 23, kNumeric = 1700;

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)); }

// Whether a literal ending at `at` stands alone (no operator follows it):
// only then is it replaced, so that no expression around it changes.
bool StandsAlone(const std::string& sql, size_t at) {
  while (at < sql.size() && IsBlank(sql[at])) ++at;
  return at == sql.size() || sql[at] == ',' || sql[at] == ')' || sql[at] == ';' ||
         IsWordChar(sql[at]);
}

struct Literal {
  size_t end;  // one past its last character
  Oid type;
  std::string value;
};

// The quoted literal starting at `at` (a quote), with '' read as one quote.
std::optional<Literal> QuotedAt(const std::string& sql, size_t at) {
  std::string value;
  for (size_t i = at + 1; i < sql.size(); ++i) {
    if (sql[i] != '\'') {
      value += sql[i];
    } else if (i + 1 < sql.size() && sql[i + 1] == '\'') {
      value += '\'';
      ++i;
    } else {
      return Literal{i + 1, kUntyped, std::move(value)};
    }
  }
  return std::nullopt;  // not closed: left to the server to refuse
}

// The number starting at `at` (sign, digits, point, exponent), typed as the
// server types the same literal.
std::optional<Literal> NumberAt(const std::string& sql, size_t at) {
  size_t i = at;
  if (i < sql.size() && (sql[i] == '-' || sql[i] == '+')) ++i;
  const size_t digits = i;
  while (i < sql.size() && IsDigit(sql[i])) ++i;
  bool exact = true;
  if (i < sql.size() && sql[i] == '.') {
    exact = false;
    ++i;
    while (i < sql.size() && IsDigit(sql[i])) ++i;
  }
  if (i == digits || (i == digits + 1 && !exact)) return std::nullopt;
  if (i < sql.size() && (sql[i] == 'e' || sql[i] == 'E')) {
    size_t e = i + 1;
    if (e < sql.size() && (sql[e] == '-' || sql[e] == '+')) ++e;
    if (e < sql.size() && IsDigit(sql[e])) {
      exact = false;
      i = e;
      while (i < sql.size() && IsDigit(sql[i])) ++i;
    }
  }
  if (i < sql.size() && (IsWordChar(sql[i]) || sql[i] == '.')) return std::nullopt;
  std::string value = sql.substr(at, i - at);
  Oid type = kNumeric;
  if (exact) {
    errno = 0;
    const long long n = std::strtoll(value.c_str(), nullptr, 10);
    if (errno == 0)
      type = n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? kInt4
                                                                                          : kInt8;
  }
  return Literal{i, type, std::move(value)};
}

std::optional<Literal> LiteralAt(const std::string& sql, size_t at) {
  if (at >= sql.size()) return std::nullopt;
  if (sql[at] == '\'') return QuotedAt(sql, at);
  return NumberAt(sql, at);
}

// One past the quoted text (or name) starting at `at`.
size_t SkipQuoted(const std::string& sql, size_t at) {
  const char quote = sql[at];
  size_t i = at + 1;
  while (i < sql.size()) {
    if (sql[i] == quote) {
      if (i + 1 < sql.size() && sql[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return i;
}

}  // namespace

std::string ParamStatement::Key() const {
  std::string key = text;
  for (Oid type : types) key += '\x1f' + std::to_string(type);
  return key;
}

ParamStatement WithParameters(const std::string& sql) {
  ParamStatement out;
  int depth = 0;
  int valuesDepth = -1;      // the depth of the VALUES list's elements, while inside it
  bool valuesNext = false;   // the word VALUES was seen, its list not yet opened
  bool literalHere = false;  // a literal at this point (spaces skipped) becomes a parameter
  char last = ' ';           // the last character copied that is not blank
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (literalHere && IsBlank(c)) {
      out.text += c;
      ++i;
      continue;
    }
    if (literalHere) {
      literalHere = false;
      if (auto lit = LiteralAt(sql, i); lit && StandsAlone(sql, lit->end)) {
        out.types.push_back(lit->type);
        out.values.push_back(std::move(lit->value));
        out.text += "$" + std::to_string(out.values.size());
        i = lit->end;
        last = '0';
        continue;
      }
    }
    if (c == '\'' || c == '"') {
      const size_t end = SkipQuoted(sql, i);
      out.text.append(sql, i, end - i);
      last = sql[end - 1];
      i = end;
      continue;
    }
    if (IsWordChar(c)) {  // a whole word at a time: here a word starts
      size_t end = i;
      while (end < sql.size() && IsWordChar(sql[end])) ++end;
      std::string word = sql.substr(i, end - i);
      for (char& w : word) w = static_cast<char>(std::toupper(static_cast<unsigned char>(w)));
      if (word == "VALUES") valuesNext = true;
      out.text.append(sql, i, end - i);
      last = sql[end - 1];
      i = end;
      continue;
    }
    out.text += c;
    ++i;
    if (c == '(') {
      ++depth;
      if (valuesNext) {
        valuesNext = false;
        valuesDepth = depth;
      }
      literalHere = depth == valuesDepth;
    } else if (c == ')') {
      if (depth == valuesDepth) valuesDepth = -1;
      --depth;
    } else if (c == ',') {
      literalHere = depth == valuesDepth;
    } else if (c == '=') {
      // "column =", not "<=", ">=", "!=" or "=="
      const bool afterName = IsWordChar(last) || last == '"' || last == ']';
      literalHere = afterName && (i >= sql.size() || sql[i] != '=');
    }
    if (!IsBlank(c)) last = c;
  }
  return out;
}

}  // namespace tovrak::bench
