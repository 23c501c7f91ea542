/*
 * Reads connection strings into key/value attributes, recording where each value sits in the text,
 * and builds or hides values for them. ParseConnectionString is the base: FindAttribute looks up
 * its result, and MaskPassword uses its recorded offsets to overwrite password values in place.
 * IsPlainAttributeValue decides whether a value may be pasted as it is; the two quoting routines
 * otherwise fall back to brace or double-quote form. ScrubSecret works on free text instead and
 * replaces a known password wherever it stands alone.
 */
#include "db/connection_string.h"

#include "base/text.h"

namespace tovrak {

namespace {
// Strips only spaces and tabs from both ends; other whitespace stays.
std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

bool IsPasswordKey(std::string_view key) {
  const std::string k = TrimBlanks(key);
  return EqualsNoCase(k, "PWD") || EqualsNoCase(k, "Password");
}
}  // namespace

std::optional<std::vector<ConnAttribute>> ParseConnectionString(std::string_view text) {
  std::vector<ConnAttribute> attrs;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const size_t eq = text.find('=', i);
    const size_t semi = text.find(';', i);
    // A ';' before the next '=', or no '=' left at all, means the piece has no key. The piece is
    // skipped up to its ';', or parsing ends when no ';' follows; e.g. in "x;a=1" the piece "x" is
    // dropped.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      if (semi == std::string_view::npos) break;  // trailing piece without "="
      i = semi + 1;
      continue;
    }
    ConnAttribute a;
    a.key = TrimBlanks(text.substr(i, eq - i));
    size_t j = eq + 1;
    while (j < n && text[j] == ' ') ++j;
    a.valueBegin = j;
    if (j < n && (text[j] == '{' || text[j] == '"' || text[j] == '\'')) {
      // Braces close with '}' and quotes with the same quote. A doubled closer inside adds one
      // literal character, so {a}}b} gives a}b.
      const char close = text[j] == '{' ? '}' : text[j];
      ++j;
      bool closed = false;
      while (j < n) {
        if (text[j] == close) {
          if (j + 1 < n && text[j + 1] == close) {  // doubled: one literal character
            a.value += close;
            j += 2;
            continue;
          }
          ++j;
          closed = true;
          break;
        }
        a.value += text[j++];
      }
      if (!closed) return std::nullopt;
      // For a quoted value valueEnd is just past the closing quote, so MaskPassword replaces the
      // quotes as well.
      a.valueEnd = j;
      while (j < n && text[j] != ';') {
        if (text[j] != ' ') return std::nullopt;  // text after the closing quote
        ++j;
      }
    } else {
      const size_t end = text.find(';', j);
      a.value = TrimBlanks(text.substr(j, end == std::string_view::npos ? n - j : end - j));
      j = end == std::string_view::npos ? n : end;
      // For an unquoted value the span is the trimmed value's length counted from valueBegin.
      a.valueEnd = a.valueBegin + a.value.size();
    }
    attrs.push_back(std::move(a));
    // Steps past the ';' that ended the value; at the end of the text the loop stops.
    i = j < n ? j + 1 : n;
  }
  return attrs;
}

std::optional<std::string> FindAttribute(const std::vector<ConnAttribute>& attrs,
                                         std::string_view key) {
  for (const auto& a : attrs)
    if (EqualsNoCase(a.key, key)) return a.value;
  return std::nullopt;
}

bool IsPlainAttributeValue(std::string_view value) {
  if (value.empty()) return false;
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7f) return false;
    if (c == ';' || c == '=' || c == '{' || c == '}' || c == '"' || c == '\'') return false;
  }
  // The parser trims outer blanks, so a value with a leading or trailing space must be quoted to
  // survive.
  return value.front() != ' ' && value.back() != ' ';
}

std::string OdbcQuote(std::string_view value) {
  if (IsPlainAttributeValue(value)) return std::string(value);
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

std::string OleDbQuote(std::string_view value) {
  if (IsPlainAttributeValue(value)) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string MaskPassword(std::string_view text) {
  auto attrs = ParseConnectionString(text);
  if (!attrs) return "****";  // unreadable: show nothing of it
  std::string out(text);
  // Replacing from the last attribute backwards keeps the offsets of earlier ones valid, since
  // "****" may differ in length from the value it replaces.
  for (auto a = attrs->rbegin(); a != attrs->rend(); ++a)
    if (IsPasswordKey(a->key)) out.replace(a->valueBegin, a->valueEnd - a->valueBegin, "****");
  return out;
}

std::string ScrubSecret(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  const auto word = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  size_t pos = 0;
  while ((pos = text.find(secret, pos)) != std::string::npos) {
    const size_t end = pos + secret.size();
    // "ZS6039" or "16039" holds the password's text but is a name or number of its own.
    if ((pos > 0 && word(text[pos - 1])) || (end < text.size() && word(text[end]))) {
      // Advances by one only, so an overlapping later occurrence is still found.
      ++pos;
      continue;
    }
    text.replace(pos, secret.size(), "****");
    // Skips the inserted "****" so it is not searched again.
    pos += 4;
  }
  return text;
}

}  // namespace tovrak
