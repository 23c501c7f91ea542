/*
 * Text helpers in the manner of an old language's built-ins: number parsing and printing,
 * ASCII-only case folding and trimming, cutting and counting by UTF-8 code point, and checks that
 * a name is a plain SQL identifier.
 */
#include "base/text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tovrak {

double Val(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string num;
  // A sign counts only when digits follow it: "-" alone gives 0 because digits stays false. For
  // example, " -12.5kg" gives -12.5, and "1.2.3" stops at the second point and gives 1.2.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) num.push_back(text[i++]);
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      num.push_back(c);
      digits = true;
    } else if (c == '.' && !point) {
      num.push_back(c);
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  return std::strtod(num.c_str(), nullptr);
}

std::string NumberText(double value) {
  // -0.0 compares equal to 0, so it prints as "0".
  if (value == 0) return "0";  // no "-0"
  char buf[64];
  // to_chars without a format writes the shortest text that reads back as the same double, so 10
  // gives "10" and 7.5 gives "7.5".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string UCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string Trim(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx; skipping them makes each code point count once.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::string LeftChars(std::string_view text, size_t count) {
  size_t i = 0, n = 0;
  // Each step takes a lead byte and its continuation bytes. For example, "中文ab" with count 3 gives
  // "中文a", which is 7 bytes.
  while (i < text.size() && n < count) {
    ++i;
    while (i < text.size() && IsContinuation(text[i])) ++i;
    ++n;
  }
  return std::string(text.substr(0, i));
}

size_t CharCount(std::string_view text) {
  size_t n = 0;
  for (char c : text)
    if (!IsContinuation(c)) ++n;
  return n;
}

bool IsPlainIdentifier(std::string_view name) {
  if (name.empty()) return false;
  const auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

bool IsPlainTableName(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return IsPlainIdentifier(name);
}

}  // namespace tovrak
