/*
 * Decides how an incoming file name's bytes read as text: valid UTF-8 stands as it is, anything
 * else is tried as CP950, and a name neither reading takes is escaped byte by byte. CheckName and
 * DisplayName both go through Decoded and walk the decoded text with Utf8Length and IsControlAt,
 * so a refusal and its display agree on what counts as a control character.
 */
#include "base/file_names.h"

#include <cstdio>
#include <optional>

#include "base/cp950.h"

namespace tovrak {

namespace {

// Length of the UTF-8 sequence at `s[i]`, 0 when it is not one (overlong
// forms, surrogates and values past U+10FFFF included).
size_t Utf8Length(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  unsigned long cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the string is invalid, e.g. a final E4 B8 with its third
  // byte missing.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The smallest code point each length may carry; below it is an overlong form, e.g. E0 80 80
  // decodes to 0, under 0x800, and is refused.
  const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8Length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Hex(unsigned char c) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  return buf;
}

// C0 controls, DEL, and the C1 controls U+0080..U+009F (C2 80..C2 9F).
bool IsControlAt(std::string_view utf8, size_t i, size_t n) {
  const auto c = static_cast<unsigned char>(utf8[i]);
  if (n == 1) return c < 0x20 || c == 0x7F;
  return n == 2 && c == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
}

// Valid UTF-8 in, the same with every control character as \xNN.
std::string EscapeControls(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = Utf8Length(utf8, i);
    // The input must be valid UTF-8: a length of 0 would match no control case, append nothing and
    // never advance i.
    if (IsControlAt(utf8, i, n))
      for (size_t k = 0; k < n; ++k) out += Hex(static_cast<unsigned char>(utf8[i + k]));
    else
      out.append(utf8.substr(i, n));
    i += n;
  }
  return out;
}

std::optional<std::string> Decoded(std::string_view bytes) {
  if (IsUtf8(bytes)) return std::string(bytes);
  return FromCp950(bytes);
}

}  // namespace

NameFault CheckName(std::string_view bytes) {
  const std::optional<std::string> text = Decoded(bytes);
  if (!text) return NameFault::kUndecodable;
  for (size_t i = 0; i < text->size();) {
    const size_t n = Utf8Length(*text, i);
    if (IsControlAt(*text, i, n)) return NameFault::kControl;
    i += n;
  }
  return NameFault::kNone;
}

std::string DisplayName(std::string_view bytes) {
  const std::optional<std::string> text = Decoded(bytes);
  // A name that decodes neither way falls back to escaping its raw bytes, so the result is
  // printable ASCII.
  return text ? EscapeControls(*text) : EscapedName(bytes);
}

std::string DisplayPath(std::string_view path) {
  const size_t sep = path.find_last_of('/');
  if (sep == std::string_view::npos) return DisplayName(path);
  return std::string(path.substr(0, sep + 1)) + DisplayName(path.substr(sep + 1));
}

std::string EscapedName(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\')
      out += ch;
    else
      out += Hex(c);
  }
  return out;
}

}  // namespace tovrak
