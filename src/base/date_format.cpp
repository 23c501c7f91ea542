/*
 * Turns DateTime values into text by letter patterns or by the calendar form in GlobalSettings,
 * and reads database date texts back. FormatDate is the core that GeneralDateTime and most
 * DBDateDisp forms call; the text overload of DBDateDisp parses with ParseDate first, so any text
 * it rejects shows as empty. dateAddSep splits raw characters and never parses.
 */
#include "base/date_format.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "base/global_settings.h"
#include "base/logs.h"
#include "base/text.h"

namespace tovrak {

namespace {

std::string Two(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string Four(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", n);
  return buf;
}

// Minimum two digits, as the ROC year is written.
std::string AtLeastTwo(int n) {
  // Pads only 0 to 9 with a zero: the ROC year 4 gives "04", 113 gives "113", and a negative year
  // keeps its sign unpadded.
  return n >= 0 && n < 10 ? "0" + std::to_string(n) : std::to_string(n);
}

// True when the n characters at i all equal the uppercase letter c, case ignored; false when fewer
// than n remain.
bool Is(std::string_view p, size_t i, char c, size_t n) {
  if (i + n > p.size()) return false;
  for (size_t k = 0; k < n; ++k)
    if (std::toupper(static_cast<unsigned char>(p[i + k])) != c) return false;
  return true;
}

}  // namespace

std::string FormatDate(const DateTime& v, std::string_view p) {
  std::string out;
  bool afterHour = false;  // an hour token, then nothing or only ":" so far
  for (size_t i = 0; i < p.size();) {
    // Four Ys are tried before two, so YYYY is never read as two YY tokens; a lone letter falls
    // through and is copied.
    if (Is(p, i, 'Y', 4)) {
      out += Four(v.year), i += 4, afterHour = false;
    } else if (Is(p, i, 'Y', 2)) {
      out += Two(v.year % 100), i += 2, afterHour = false;
    } else if (Is(p, i, 'M', 2)) {
      // In "HH:MM" the hour sets afterHour, the colon keeps it, and MM prints minutes; in
      // "YYYY/MM" it prints the month.
      out += afterHour ? Two(v.minute) : Two(v.month), i += 2, afterHour = false;
    } else if (Is(p, i, 'D', 2)) {
      out += Two(v.day), i += 2, afterHour = false;
    } else if (Is(p, i, 'H', 2)) {
      out += Two(v.hour), i += 2, afterHour = true;
    } else if (Is(p, i, 'S', 2)) {
      out += Two(v.second), i += 2, afterHour = false;
    } else {
      // Any character other than a colon ends the hour context, so "HH MM" prints the month after
      // the hour.
      if (p[i] != ':') afterHour = false;
      out += p[i++];
    }
  }
  return out;
}

std::string GeneralDateTime(const DateTime& value) {
  return FormatDate(value, "YYYY/MM/DD HH:MM:SS");
}

namespace {
// Reads 1..maxDigits digits at `i`.
bool Digits(std::string_view s, size_t& i, size_t minDigits, size_t maxDigits, int& out) {
  size_t start = i;
  out = 0;
  // Digits beyond maxDigits are left in place for the caller, which then fails on the unexpected
  // character.
  while (i < s.size() && i - start < maxDigits && s[i] >= '0' && s[i] <= '9')
    out = out * 10 + (s[i++] - '0');
  return i - start >= minDigits;
}
}  // namespace

std::optional<DateTime> ParseDate(std::string_view text) {
  std::string_view s = text;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  DateTime d;
  size_t i = 0;
  if (!Digits(s, i, 4, 4, d.year)) return std::nullopt;
  if (i >= s.size() || (s[i] != '/' && s[i] != '-')) return std::nullopt;
  // The first separator fixes the second: "2024/01-31" fails.
  const char sep = s[i++];
  if (!Digits(s, i, 1, 2, d.month)) return std::nullopt;
  if (i >= s.size() || s[i] != sep) return std::nullopt;
  ++i;
  if (!Digits(s, i, 1, 2, d.day)) return std::nullopt;
  // A date without a time reads as midnight.
  d.hour = d.minute = d.second = 0;
  if (i < s.size()) {
    if (s[i] != ' ' && s[i] != 'T') return std::nullopt;
    ++i;
    if (!Digits(s, i, 1, 2, d.hour)) return std::nullopt;
    if (i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    if (!Digits(s, i, 2, 2, d.minute)) return std::nullopt;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!Digits(s, i, 2, 2, d.second)) return std::nullopt;
      if (i < s.size() && s[i] == '.') {
        ++i;
        int frac;
        if (!Digits(s, i, 1, 9, frac)) return std::nullopt;
      }
    }
    if (i < s.size()) {  // a zone the databases may add
      if (s[i] == 'Z') {
        ++i;
      } else if (s[i] == '+' || s[i] == '-') {
        ++i;
        int zone;
        if (!Digits(s, i, 2, 2, zone)) return std::nullopt;
        if (i < s.size() && s[i] == ':') ++i;
        // After "+hh" the minutes are optional, but digits that follow must be exactly two: "+08",
        // "+0800" and "+08:00" pass.
        if (i < s.size() && !Digits(s, i, 2, 2, zone)) return std::nullopt;
      }
    }
    // Any character left over, such as a zone letter other than Z, rejects the text.
    if (i != s.size()) return std::nullopt;
  }
  // Ranges are checked only here, so "2024/02/30" reads all its digits and then fails.
  if (!d.IsValid()) return std::nullopt;
  return d;
}

std::string DBDateDisp(const DateTime& value) {
  const DateTime d = value.DateOnly();
  const std::string& cal = GlobalSettings.Calendar;
  const std::string& sep = GlobalSettings.DateSep;
  // The CC forms count years from 1911: 2024 shows as 113.
  if (cal == "CCMMDD") return AtLeastTwo(d.year - 1911) + Two(d.month) + Two(d.day);
  if (cal == "YYYY/MM") return FormatDate(d, "YYYY/MM");
  if (cal == "YYMMDD") return FormatDate(d, "YYMMDD");
  if (cal == "CC/MM/DD") return AtLeastTwo(d.year - 1911) + sep + Two(d.month) + sep + Two(d.day);
  if (cal == "YYYY/MM/DD") return Four(d.year) + sep + Two(d.month) + sep + Two(d.day);
  if (cal == "YY/MM/DD") return Two(d.year % 100) + sep + Two(d.month) + sep + Two(d.day);
  // Any other Calendar value is used as a FormatDate pattern, its unknown characters copied as
  // they are.
  return FormatDate(d, cal);
}

std::string DBDateDisp(std::optional<std::string_view> value) {
  if (!value) return {};
  auto d = ParseDate(*value);
  if (!d) return {};
  return DBDateDisp(*d);
}

std::string dateAddSep(std::optional<std::string_view> value) {
  if (!value) return {};
  std::string_view v = *value;
  const std::string& sep = GlobalSettings.DateSep;
  if (v.find(sep) != std::string_view::npos) return std::string(v);
  // Lengths count characters; the characters are not tested for being digits.
  std::vector<std::string> ch;
  for (size_t i = 0; i < v.size();) {
    size_t j = i + 1;
    while (j < v.size() && (static_cast<unsigned char>(v[j]) & 0xC0) == 0x80) ++j;
    ch.emplace_back(v.substr(i, j - i));
    i = j;
  }
  // Six characters group 2-2-2 and eight group 4-2-2, the separator between each group.
  if (ch.size() == 6) return ch[0] + ch[1] + sep + ch[2] + ch[3] + sep + ch[4] + ch[5];
  if (ch.size() == 8)
    return ch[0] + ch[1] + ch[2] + ch[3] + sep + ch[4] + ch[5] + sep + ch[6] + ch[7];
  return {};
}

}  // namespace tovrak
