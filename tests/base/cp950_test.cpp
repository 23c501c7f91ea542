#include "base/cp950.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <vector>

namespace tovrak {
namespace {

TEST(Cp950Test, RoundTripsChineseAndAscii) {
  const std::string text = "中文 abc 測試€";
  const std::string bytes = ToCp950(text);
  EXPECT_EQ(bytes, "\xA4\xA4\xA4\xE5 abc \xB4\xFA\xB8\xD5\xA3\xE1");
  EXPECT_EQ(FromCp950(bytes), text);
}

TEST(Cp950Test, CharacterWithoutCp950FormBecomesQuestionMark) {
  // 😀 and the simplified 门 have no CP950 form.
  EXPECT_EQ(ToCp950("a😀b门c"), "a?b?c");
}

TEST(Cp950Test, InvalidBytesAreRefusedNotReplaced) {
  EXPECT_EQ(FromCp950("ok\xA4"), std::nullopt);    // lead byte cut off
  EXPECT_EQ(FromCp950("\xFF\xFF"), std::nullopt);  // no such character
  EXPECT_EQ(FromCp950(""), std::string());
}

// The whole line through iconv at once: what decoding means.
std::optional<std::string> WholeLine(std::string_view bytes) {
  static iconv_t cd = iconv_open("UTF-8", "CP950");
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size(), outLeft = out.size();
  char* o = out.data();
  if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// ASCII runs are copied and only the rest is converted: every way ASCII and
// other bytes can meet (a trail byte in the ASCII range, a lead byte cut
// off, bytes that are no character) decodes as the whole line does.
TEST(Cp950Test, DecodesAsTheWholeLineDoes) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      const std::string two{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(FromCp950(two), WholeLine(two)) << a << " " << b;
    }
  const std::vector<unsigned char> bytes = {0x00, 0x0D, 0x27, 0x40, 0x41, 0x7E, 0x7F, 0x80,
                                            0x81, 0xA1, 0xA3, 0xA4, 0xC6, 0xF9, 0xFE, 0xFF};
  for (unsigned char a : bytes)
    for (unsigned char b : bytes)
      for (unsigned char c : bytes)
        for (unsigned char d : bytes) {
          const std::string four{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                                 static_cast<char>(d)};
          ASSERT_EQ(FromCp950(four), WholeLine(four)) << +a << " " << +b << " " << +c << " " << +d;
        }
}

}  // namespace
}  // namespace tovrak
