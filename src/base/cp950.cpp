#include "base/cp950.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace tovrak {

namespace {

// One iconv descriptor per direction, opened once; the program is single
// threaded on its work, but guard with thread_local so tests may use threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much as possible; returns false at the first bad sequence,
  // leaving `in` at it.
  bool Run(const char*& in, size_t& inLeft, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buf[4096];
    while (inLeft > 0) {
      char* o = buf;
      size_t oLeft = sizeof buf;
      size_t r = iconv(cd_, const_cast<char**>(&in), &inLeft, &o, &oLeft);
      out.append(buf, o - buf);
      if (r == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        return false;  // EILSEQ or EINVAL (incomplete sequence at the end)
      }
    }
    return true;
  }

 private:
  iconv_t cd_;
};

size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Windows code page 950 gives the user-defined characters (造字) of three
// areas that glibc's table leaves out to the Private Use Area, one area
// after the other from U+E000, 157 codes for each lead byte in the order of
// its trail bytes (0x40-0x7E, then 0xA1-0xFE). The fourth area, C6A1-C8FE
// on U+F6B1-U+F848, glibc's table maps itself.
struct UserArea {
  unsigned char firstLead, lastLead;
  char32_t first;
};
constexpr UserArea kUserAreas[] = {
    {0xFA, 0xFE, 0xE000},  // to U+E310
    {0x8E, 0xA0, 0xE311},  // to U+EEB7
    {0x81, 0x8D, 0xEEB8},  // to U+F6B0
};
constexpr char32_t kTrailsPerLead = 157;
constexpr char32_t kLowTrails = 0x7E - 0x40 + 1;

// The character of a user-defined code of those areas; 0 for any other pair.
char32_t UserDefinedChar(unsigned char lead, unsigned char trail) {
  char32_t t;
  if (trail >= 0x40 && trail <= 0x7E)
    t = trail - 0x40;
  else if (trail >= 0xA1 && trail <= 0xFE)
    t = kLowTrails + (trail - 0xA1);
  else
    return 0;
  for (const UserArea& a : kUserAreas)
    if (lead >= a.firstLead && lead <= a.lastLead)
      return a.first + (lead - a.firstLead) * kTrailsPerLead + t;
  return 0;
}

// The two bytes of `c` when it is one of those user-defined characters.
bool UserDefinedCode(char32_t c, char out[2]) {
  for (const UserArea& a : kUserAreas) {
    const char32_t count = (a.lastLead - a.firstLead + 1) * kTrailsPerLead;
    if (c < a.first || c >= a.first + count) continue;
    const char32_t lead = a.firstLead + (c - a.first) / kTrailsPerLead;
    const char32_t t = (c - a.first) % kTrailsPerLead;
    out[0] = static_cast<char>(lead);
    out[1] = static_cast<char>(t < kLowTrails ? 0x40 + t : 0xA1 + (t - kLowTrails));
    return true;
  }
  return false;
}

// The character of a three-byte UTF-8 sequence at `s` (`left` bytes there),
// or 0: the user-defined characters are all of that length.
char32_t ThreeByteChar(const char* s, size_t left) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (left < 3 || (b(0) & 0xF0) != 0xE0 || (b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80) return 0;
  return (char32_t{b(0)} & 0x0F) << 12 | (char32_t{b(1)} & 0x3F) << 6 | (char32_t{b(2)} & 0x3F);
}

void AppendThreeByteChar(std::string& out, char32_t c) {
  out.push_back(static_cast<char>(0xE0 | (c >> 12)));
  out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

}  // namespace

std::string ToCp950(std::string_view utf8) {
  thread_local Converter conv("CP950", "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  const char* in = utf8.data();
  size_t left = utf8.size();
  while (!conv.Run(in, left, out)) {
    // A user-defined character has its code; any other character CP950
    // lacks (or a broken byte) is skipped and written as "?".
    char code[2];
    if (UserDefinedCode(ThreeByteChar(in, left), code)) {
      out.append(code, 2);
      in += 3;
      left -= 3;
      continue;
    }
    size_t skip = Utf8Length(static_cast<unsigned char>(*in));
    if (skip > left) skip = left;
    in += skip;
    left -= skip;
    out.push_back('?');
  }
  return out;
}

std::optional<std::string> FromCp950(std::string_view bytes) {
  thread_local Converter conv("UTF-8", "CP950");
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  // An ASCII byte is a character of its own in CP950, the same in UTF-8,
  // and it is never the first byte of a double-byte character. So a
  // character begins at every ASCII byte that follows an ASCII byte: the
  // runs of ASCII text are copied, and only the stretches between them go
  // through the converter, each decoded as in the whole line.
  const auto high = [&](size_t i) { return static_cast<unsigned char>(bytes[i]) >= 0x80; };
  size_t i = 0;
  while (i < bytes.size()) {
    size_t from = i;
    while (i < bytes.size() && !high(i)) ++i;
    out.append(bytes.data() + from, i - from);
    if (i == bytes.size()) break;
    from = i++;
    while (i < bytes.size() && (high(i) || high(i - 1))) ++i;
    const char* in = bytes.data() + from;
    size_t left = i - from;
    // iconv stops at a code its table lacks: a user-defined character
    // is decoded here and the rest goes on through iconv.
    while (!conv.Run(in, left, out)) {
      const char32_t c = left < 2 ? 0
                                  : UserDefinedChar(static_cast<unsigned char>(in[0]),
                                                    static_cast<unsigned char>(in[1]));
      if (c == 0) return std::nullopt;
      AppendThreeByteChar(out, c);
      in += 2;
      left -= 2;
    }
  }
  return out;
}

}  // namespace tovrak
