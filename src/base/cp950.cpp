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

}  // namespace

std::string ToCp950(std::string_view utf8) {
  thread_local Converter conv("CP950", "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  const char* in = utf8.data();
  size_t left = utf8.size();
  while (!conv.Run(in, left, out)) {
    // Skip the character CP950 lacks (or the broken byte) and write "?".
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
    if (!conv.Run(in, left, out)) return std::nullopt;
  }
  return out;
}

}  // namespace tovrak
