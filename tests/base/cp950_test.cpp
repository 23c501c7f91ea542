#include "base/cp950.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <utility>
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

// The user-defined areas at their edges: the first and last trail byte of
// the first and last lead byte of each, and the codes just outside them,
// which keep what glibc's table says (a character, or refused).
TEST(Cp950Test, UserDefinedAreasAtTheirEdges) {
  struct Case {
    std::string bytes;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      // FA40-FEFE from U+E000
      {"\xFA\x40", "\uE000"},
      {"\xFA\x7E", "\uE03E"},
      {"\xFA\xA1", "\uE03F"},
      {"\xFA\xFE", "\uE09C"},
      {"\xFE\x40", "\uE274"},
      {"\xFE\xFE", "\uE310"},
      // 8E40-A0FE from U+E311
      {"\x8E\x40", "\uE311"},
      {"\x8E\xFE", "\uE3AD"},
      {"\xA0\x40", "\uEE1B"},
      {"\xA0\xFE", "\uEEB7"},
      // 8140-8DFE from U+EEB8
      {"\x81\x40", "\uEEB8"},
      {"\x81\xFE", "\uEF54"},
      {"\x8D\x40", "\uF614"},
      {"\x8D\xFE", "\uF6B0"},
      // C6A1-C8FE, glibc's own, goes on from there
      {"\xC6\xA1", "\uF6B1"},
      {"\xC8\xFE", "\uF848"},
      // next to the areas: glibc's characters ...
      {"\xF9\xFE", "\u2593"},
      {"\xA1\x40", "\u3000"},
      {"\xC6\x7E", "\u7C72"},
      {"\x80\x40", "\xC2\x80@"},  // 0x80 is a character of one byte
      // ... and codes that are none
      {"\xFF\x40", std::nullopt},
      {"\xFA\x3F", std::nullopt},
      {"\x8E\x7F", std::nullopt},
      {"\xA0\xA0", std::nullopt},
      {"\x81\xFF", std::nullopt},
      {"ok\xFE", std::nullopt},  // lead byte cut off
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromCp950(c.bytes), c.text) << testing::PrintToString(c.bytes);
    if (c.text) {
      EXPECT_EQ(ToCp950(*c.text), c.bytes) << testing::PrintToString(c.bytes);
    }
  }
  EXPECT_EQ(ToCp950("\uF849"), "?");  // the first Private Use character past them
}

// Every code of the three areas, in the order FA-FE, 8E-A0, 81-8D, is the
// next Private Use character, and written again gives its bytes; in a
// line, between other text, it decodes as alone.
TEST(Cp950Test, EveryUserDefinedCodeRoundTrips) {
  char32_t next = 0xE000;
  for (auto [first, last] : {std::pair{0xFA, 0xFE}, {0x8E, 0xA0}, {0x81, 0x8D}})
    for (int lead = first; lead <= last; ++lead)
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail > 0x7E && trail < 0xA1) continue;
        const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
        const std::string pua{static_cast<char>(0xE0 | (next >> 12)),
                              static_cast<char>(0x80 | ((next >> 6) & 0x3F)),
                              static_cast<char>(0x80 | (next & 0x3F))};
        ASSERT_EQ(FromCp950(code), pua) << lead << " " << trail;
        ASSERT_EQ(ToCp950(pua), code) << lead << " " << trail;
        ASSERT_EQ(FromCp950("\xA4\xA4" + code + "a" + code), "中" + pua + "a" + pua);
        ++next;
      }
  EXPECT_EQ(next, 0xF6B1);
}

// The whole line through iconv at once, a code iconv lacks decoded on its
// own (the user-defined characters, held by the tests above): what decoding
// means.
std::optional<std::string> WholeLine(std::string_view bytes) {
  static iconv_t cd = iconv_open("UTF-8", "CP950");
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  for (;;) {
    std::string part(inLeft * 4 + 4, '\0');
    char* o = part.data();
    size_t outLeft = part.size();
    const bool whole = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1);
    out.append(part.data(), part.size() - outLeft);
    if (whole) return out;
    if (inLeft < 2) return std::nullopt;
    const auto one = FromCp950(std::string_view(in, 2));
    if (!one) return std::nullopt;
    out += *one;
    in += 2;
    inLeft -= 2;
  }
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
  const std::vector<unsigned char> bytes = {0x00, 0x0D, 0x27, 0x40, 0x41, 0x7E, 0x7F,
                                            0x80, 0x81, 0x8E, 0xA0, 0xA1, 0xA3, 0xA4,
                                            0xC6, 0xF9, 0xFA, 0xFE, 0xFF};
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
