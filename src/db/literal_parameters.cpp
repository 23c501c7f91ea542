#include "db/literal_parameters.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/text.h"

namespace tovrak {

namespace {

constexpr unsigned kInt4 = 23, kInt8 = 20, kNumeric = 1700;

enum class Kind { Name, QuotedName, Text, Number, Operator, Punct };

struct Token {
  Kind kind;
  size_t begin, end;  // the token's bytes in the statement
  std::string value;  // a quoted literal's text, apostrophes undoubled
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '$'; }
bool IsOperatorChar(char c) {
  return std::string_view("+-*/<>=~!@#%^&|`?").find(c) != std::string_view::npos;
}

// The statement's tokens as PostgreSQL's scanner sees them, for the forms
// this scanner knows; nullopt for anything else (then nothing is changed).
std::optional<std::vector<Token>> Scan(std::string_view sql) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\0') return std::nullopt;
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    const size_t begin = i;
    if (c == '\'') {
      // A prefix (E'', B'', X'', N'', U&'') changes what the quotes hold.
      if (begin > 0 && (IsNameChar(sql[begin - 1]) || sql[begin - 1] == '&')) return std::nullopt;
      std::string value;
      for (++i;; ++i) {
        if (i >= sql.size() || sql[i] == '\\' || sql[i] == '\0') return std::nullopt;
        if (sql[i] != '\'') {
          value.push_back(sql[i]);
          continue;
        }
        if (i + 1 < sql.size() && sql[i + 1] == '\'') {
          value.push_back('\'');
          ++i;
          continue;
        }
        break;
      }
      ++i;
      // Quoted texts separated by a line break are one text to the server.
      if (!tokens.empty() && tokens.back().kind == Kind::Text) return std::nullopt;
      tokens.push_back({Kind::Text, begin, i, std::move(value)});
      continue;
    }
    if (c == '"') {
      for (++i;; ++i) {
        if (i >= sql.size()) return std::nullopt;
        if (sql[i] != '"') continue;
        if (i + 1 < sql.size() && sql[i + 1] == '"') {
          ++i;
          continue;
        }
        break;
      }
      ++i;
      tokens.push_back({Kind::QuotedName, begin, i, {}});
      continue;
    }
    if (IsDigit(c) || (c == '.' && i + 1 < sql.size() && IsDigit(sql[i + 1]) &&
                       (begin == 0 || !IsNameChar(sql[begin - 1])))) {
      while (i < sql.size() && IsDigit(sql[i])) ++i;
      if (i < sql.size() && sql[i] == '.') {
        ++i;
        while (i < sql.size() && IsDigit(sql[i])) ++i;
      }
      // An exponent, a second point, a digit group or trailing letters:
      // forms this scanner leaves alone.
      if (i < sql.size() && (IsNameChar(sql[i]) || sql[i] == '.')) return std::nullopt;
      tokens.push_back({Kind::Number, begin, i, {}});
      continue;
    }
    if (IsNameStart(c)) {
      while (i < sql.size() && IsNameChar(sql[i])) ++i;
      if (i < sql.size() && sql[i] == '\'') return std::nullopt;
      tokens.push_back({Kind::Name, begin, i, {}});
      continue;
    }
    if (IsOperatorChar(c)) {
      while (i < sql.size() && IsOperatorChar(sql[i])) ++i;
      const std::string_view op = sql.substr(begin, i - begin);
      if (op.find("--") != std::string_view::npos || op.find("/*") != std::string_view::npos)
        return std::nullopt;  // a comment
      tokens.push_back({Kind::Operator, begin, i, {}});
      continue;
    }
    if (c == '(' || c == ')' || c == ',' || c == '.' || c == '[' || c == ']' || c == ':') {
      ++i;
      tokens.push_back({Kind::Punct, begin, i, {}});
      continue;
    }
    return std::nullopt;  // ";", "$", and anything else unknown here
  }
  return tokens;
}

class Tokens {
 public:
  Tokens(std::string_view sql, const std::vector<Token>& t) : sql_(sql), t_(t) {}
  size_t size() const { return t_.size(); }
  const Token& operator[](size_t i) const { return t_[i]; }
  std::string_view Text(size_t i) const {
    return sql_.substr(t_[i].begin, t_[i].end - t_[i].begin);
  }
  bool Is(size_t i, Kind kind, std::string_view text) const {
    return i < t_.size() && t_[i].kind == kind && Text(i) == text;
  }
  bool IsWord(size_t i, std::string_view word) const {
    return i < t_.size() && t_[i].kind == Kind::Name && EqualsNoCase(Text(i), word);
  }
  bool IsName(size_t i) const {
    return i < t_.size() && (t_[i].kind == Kind::Name || t_[i].kind == Kind::QuotedName);
  }
  bool IsLiteral(size_t i) const {
    return i < t_.size() && (t_[i].kind == Kind::Text || t_[i].kind == Kind::Number);
  }

 private:
  std::string_view sql_;
  const std::vector<Token>& t_;
};

// A literal set apart: tokens [first, last] become one parameter.
struct Span {
  size_t first, last;
};

// The one row of values of "INSERT INTO name [( names )] VALUES ( ... )",
// as the tokens that open and close it; false for any other statement.
bool InsertValuesRow(const Tokens& t, size_t& open, size_t& close) {
  if (!t.IsWord(0, "INSERT") || !t.IsWord(1, "INTO") || !t.IsName(2)) return false;
  size_t i = 3;
  if (t.Is(i, Kind::Punct, ".") && t.IsName(i + 1)) i += 2;
  if (t.Is(i, Kind::Punct, "(")) {
    for (++i;; i += 2) {
      if (!t.IsName(i)) return false;
      if (t.Is(i + 1, Kind::Punct, ")")) break;
      if (!t.Is(i + 1, Kind::Punct, ",")) return false;
    }
    i += 2;
  }
  if (!t.IsWord(i, "VALUES") || !t.Is(i + 1, Kind::Punct, "(")) return false;
  open = i + 1;
  int depth = 0;
  for (size_t j = open; j < t.size(); ++j) {
    if (t.Is(j, Kind::Punct, "(")) ++depth;
    if (t.Is(j, Kind::Punct, ")") && --depth == 0) {
      close = j;
      // One row only, and nothing after it but its end.
      return j + 1 == t.size();
    }
  }
  return false;
}

void ValueSpans(const Tokens& t, std::vector<Span>& spans) {
  size_t open = 0, close = 0;
  if (!InsertValuesRow(t, open, close)) return;
  // Each value runs from "(" or "," to the next "," or ")" of the row.
  size_t first = open + 1;
  int depth = 0;
  for (size_t i = first; i <= close; ++i) {
    if (i < close && t.Is(i, Kind::Punct, "(")) ++depth;
    if (i < close && t.Is(i, Kind::Punct, ")")) --depth;
    if (i < close && (depth > 0 || !t.Is(i, Kind::Punct, ","))) continue;
    const size_t last = i - 1;  // the value is tokens [first, last]
    if (first == last && t.IsLiteral(first))
      spans.push_back({first, last});
    else if (first + 1 == last && t[last].kind == Kind::Number &&
             (t.Is(first, Kind::Operator, "-") || t.Is(first, Kind::Operator, "+")))
      spans.push_back({first, last});  // a signed number
    first = i + 1;
  }
}

void ComparisonSpans(const Tokens& t, std::vector<Span>& spans) {
  for (size_t i = 2; i < t.size(); ++i) {
    if (!t.IsLiteral(i) || !t.Is(i - 1, Kind::Operator, "=") || !t.IsName(i - 2)) continue;
    const size_t next = i + 1;
    if (next == t.size() || t.Is(next, Kind::Punct, ")") || t.Is(next, Kind::Punct, ",") ||
        t.IsWord(next, "AND") || t.IsWord(next, "OR") || t.IsWord(next, "WHERE"))
      spans.push_back({i, i});
  }
}

// The type PostgreSQL's parser gives a bare number.
unsigned NumberType(const std::string& number) {
  if (number.find('.') != std::string::npos) return kNumeric;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(number.c_str(), &end, 10);
  if (errno == ERANGE || *end) return kNumeric;
  return v >= INT_MIN && v <= INT_MAX ? kInt4 : kInt8;
}

}  // namespace

std::optional<ParameterizedStatement> ParameterizeLiterals(std::string_view sql) {
  const auto scanned = Scan(sql);
  if (!scanned) return std::nullopt;
  const Tokens t(sql, *scanned);
  // Only statements without rows: a prepared query whose columns change
  // (a column added to a table it reads with "*") fails on every later run.
  if (!t.IsWord(0, "INSERT") && !t.IsWord(0, "UPDATE") && !t.IsWord(0, "DELETE"))
    return std::nullopt;
  for (size_t i = 0; i < t.size(); ++i)
    if (t.IsWord(i, "RETURNING")) return std::nullopt;
  std::vector<Span> spans;
  ValueSpans(t, spans);
  ComparisonSpans(t, spans);
  if (spans.empty() || spans.size() > 65535) return std::nullopt;
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.first < b.first; });

  ParameterizedStatement out;
  out.text.reserve(sql.size());
  size_t from = 0;
  for (const Span& s : spans) {
    const Token& lit = t[s.last];
    std::string value;
    unsigned type = 0;
    if (lit.kind == Kind::Text) {
      value = lit.value;
    } else {
      // A sign before the number is part of it.
      if (s.first != s.last) value = std::string(t.Text(s.first));
      value += t.Text(s.last);
      type = NumberType(value);
    }
    out.text.append(sql.substr(from, t[s.first].begin - from));
    out.values.push_back(std::move(value));
    out.types.push_back(type);
    out.text += "$" + std::to_string(out.values.size());
    from = lit.end;
  }
  out.text.append(sql.substr(from));
  return out;
}

}  // namespace tovrak
