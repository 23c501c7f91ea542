#include "base/file_names.h"

#include <gtest/gtest.h>

namespace tovrak {
namespace {

// The bytes of "台北" in CP950, as a Windows client uploads them.
const std::string kTaipeiCp950 = "\xA5\x78\xA5\x5F";

TEST(FileNamesTest, ANameIsShownAsUtf8ElseCp950AndNeverWithARawControlCharacter) {
  struct Case {
    std::string bytes;
    NameFault fault;
    std::string shown;
  } cases[] = {
      {"PO001.txt", NameFault::kNone, "PO001.txt"},
      {"PO台北_S1.txt", NameFault::kNone, "PO台北_S1.txt"},
      {"PO" + kTaipeiCp950 + "_S1.txt", NameFault::kNone, "PO台北_S1.txt"},
      {"PO1\n2024-01-31 13:45:07 => x.txt", NameFault::kControl,
       "PO1\\x0A2024-01-31 13:45:07 => x.txt"},
      {"PO1\r\t\x7F.txt", NameFault::kControl, "PO1\\x0D\\x09\\x7F.txt"},
      {"PO1\xC2\x85.txt", NameFault::kControl, "PO1\\xC2\\x85.txt"},  // U+0085, a line break too
      {"PO\xFF\xFE.txt", NameFault::kUndecodable, "PO\\xFF\\xFE.txt"},
      {"PO\xA5.txt", NameFault::kUndecodable, "PO\\xA5.txt"},  // half a CP950 character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EscapedName(c.bytes));
    EXPECT_EQ(CheckName(c.bytes), c.fault);
    EXPECT_EQ(DisplayName(c.bytes), c.shown);
  }
  EXPECT_EQ(DisplayPath("/srv/FTPDir/StoreDD/PO" + kTaipeiCp950 + ".txt"),
            "/srv/FTPDir/StoreDD/PO台北.txt");
  // A refused name's line cannot be confused with a name that holds "\x0A" as text.
  EXPECT_EQ(EscapedName("a\\x0A\n"), "a\\x5Cx0A\\x0A");
}

}  // namespace
}  // namespace tovrak
