/*
 * Checks the table-text line rules: the case-sensitive section and file-date prefixes, the text
 * after the separator, how a data line turns into SQL values, and the exact spacing of a row
 * statement.
 */
#include "format/table_text.h"

#include <gtest/gtest.h>

namespace tovrak {
namespace {

TEST(TableTextTest, LineKindsAreCaseSensitivePrefixes) {
  EXPECT_TRUE(IsSectionHeader("TABLECSV_PO_H"));
  EXPECT_FALSE(IsSectionHeader("tablecsv_PO_H"));
  EXPECT_FALSE(IsSectionHeader("TABLECS"));
  EXPECT_TRUE(IsFileDateLine("FILEDATE_20240131"));
  // The prefix and one separator character are dropped, whether that character is '_' or '-', and
  // nothing left gives "".
  EXPECT_EQ(TextAfterSeparator("TABLECSV_PO_H"), "PO_H");
  EXPECT_EQ(TextAfterSeparator("TABLECSV_OCHECK  "), "OCHECK  ");  // spaces stay
  EXPECT_EQ(TextAfterSeparator("TABLECSV"), "");
  EXPECT_EQ(TextAfterSeparator("FILEDATE-2024/01/31 10:00"), "2024/01/31 10:00");
}

TEST(TableTextTest, ValueRule) {
  // An empty piece becomes NULL, and #...# becomes the same text in single quotes.
  EXPECT_EQ(DataLineValues("5,,#2024/01/05 10:00:00#,'A'"),
            (std::vector<std::string>{"5", "NULL", "'2024/01/05 10:00:00'", "'A'"}));
  EXPECT_EQ(DataLineValues("1,#2024/01/05#,"),
            (std::vector<std::string>{"1", "'2024/01/05'", "NULL"}));
  // Every other piece passes untouched, including a '#' inside quotes and surrounding spaces.
  EXPECT_EQ(DataLineValues("'a#b', x "), (std::vector<std::string>{"'a#b'", " x "}));  // unchanged
  // An empty line is one empty piece, so it gives one NULL rather than no values.
  EXPECT_EQ(DataLineValues(""), (std::vector<std::string>{"NULL"}));
}

TEST(TableTextTest, RowStatementSpacing) {
  // The two spaces before Values and the trailing space are part of the expected text.
  EXPECT_EQ(RowStatement("T", "a,b,c", DataLineValues("1,#2024/01/05#,")),
            "INSERT INTO T ( a,b,c )  Values ( 1,'2024/01/05',NULL ) ");
}

}  // namespace
}  // namespace tovrak
