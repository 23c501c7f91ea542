#include "base/cp950.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tovrak
