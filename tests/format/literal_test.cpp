/*
 * Checks the rules that keep file text from becoming more than SQL values. ParseLiteral accepts
 * exactly one whole literal: NULL in any case, a plain signed number, or quoted text with doubled
 * quotes. Anything around or after that literal is refused. DataLineLiterals must match what
 * DataLineValues and ParseLiteral find piece by piece, and the plain-name checks refuse spaces
 * inside, punctuation, quotes and a leading digit.
 */
#include "format/literal.h"

#include <gtest/gtest.h>

#include "format/table_text.h"

namespace tovrak {
namespace {

TEST(LiteralTest, AcceptsExactlyOneLiteral) {
  // When ok is false the kind and text fields are not compared, so {} and "" only fill the slots.
  struct Case {
    const char* value;
    bool ok;
    Literal::Kind kind;
    const char* text;
  } cases[] = {
      {"NULL", true, Literal::Kind::Null, ""},
      {"null", true, Literal::Kind::Null, ""},
      {"12", true, Literal::Kind::Number, "12"},
      {"-1", true, Literal::Kind::Number, "-1"},
      {"3.5", true, Literal::Kind::Number, "3.5"},
      {"'A'", true, Literal::Kind::Text, "A"},
      {"''", true, Literal::Kind::Text, ""},
      {"'O''Brien'", true, Literal::Kind::Text, "O'Brien"},
      {"''''", true, Literal::Kind::Text, "'"},
      {"'2024/01/05 10:00:00'", true, Literal::Kind::Text, "2024/01/05 10:00:00"},
      {"'王小明'", true, Literal::Kind::Text, "王小明"},
      {"'", false, {}, ""},
      {"'''", false, {}, ""},
      {"'a'b'", false, {}, ""},
      {"'a' ", false, {}, ""},
      {" 5", false, {}, ""},
      {"1e5", false, {}, ""},
      {"-", false, {}, ""},
      {"1);DROP TABLE x;--", false, {}, ""},
      {"'x');DROP TABLE x;--'", false, {}, ""},
      {"now()", false, {}, ""},
      {"E'\\x41'", false, {}, ""},
      {"NULL--", false, {}, ""},
  };
  for (const Case& c : cases) {
    auto lit = ParseLiteral(c.value);
    EXPECT_EQ(lit.has_value(), c.ok) << c.value;
    // Kind and text are compared only when the parse and the case both succeed, so a wrong
    // acceptance shows once, as the has_value mismatch.
    if (lit && c.ok) {
      EXPECT_EQ(lit->kind, c.kind) << c.value;
      EXPECT_EQ(lit->text, c.text) << c.value;
    }
  }
}

// The loaders check a data line in one pass; it must find what the value
// rule and the literal check find piece by piece.
TEST(LiteralTest, DataLineLiteralsAreThoseOfTheValues) {
  for (const char* line : {"'S001',#2024/01/31#,'C1',12.5,,NULL,'現金'", "", ",", "'a',",
                           "#x#y#,#'a'#", "#O''Brien#,'#'", "'a,b'", "1,x,'c'", "1,'a''b',-3,'",
                           "'x''','y'''", "'a'b'", "a#,#", "null,Null,+.5,5."}) {
    SCOPED_TRACE(line);
    const std::vector<std::string> values = DataLineValues(line);
    // lits starts with a stale entry, so the size check at the end proves DataLineLiterals
    // replaces the list rather than appending to it.
    std::vector<Literal> lits = {Literal{Literal::Kind::Text, "left over"}};
    // The return is the count of values even when a piece is no literal; for "1,x,'c'" it is 3
    // while lits keeps only the literal of "1".
    EXPECT_EQ(DataLineLiterals(line, lits), values.size());
    size_t n = 0;
    // Stops at the first piece ParseLiteral refuses, so n counts only the leading literals.
    for (; n < values.size(); ++n) {
      const auto lit = ParseLiteral(values[n]);
      if (!lit) break;
      ASSERT_LT(n, lits.size());
      EXPECT_EQ(lits[n].kind, lit->kind);
      EXPECT_EQ(lits[n].text, lit->text);
    }
    EXPECT_EQ(lits.size(), n);
  }
}

TEST(LiteralTest, NamesArePlainIdentifiers) {
  EXPECT_TRUE(IsPlainIdentifier("PO_H"));
  // Trailing spaces are accepted in a table name, but a leading space is refused (" OCHECK"
  // below).
  EXPECT_TRUE(IsPlainTableName("OCHECK  "));
  for (const char* bad :
       {"", "1abc", "OCHECK X", "OCHECK;DROP TABLE x", "a.b", "\"T\"", "T--", " OCHECK"})
    EXPECT_FALSE(IsPlainTableName(bad)) << bad;
  EXPECT_TRUE(IsPlainColumnList("storeid,opdate,Amt_1"));
  for (const char* bad : {"", "a,,b", "a,b,", "a, b", "a,b) VALUES (1,2);--", "a,(select 1)"})
    EXPECT_FALSE(IsPlainColumnList(bad)) << bad;
}

}  // namespace
}  // namespace tovrak
