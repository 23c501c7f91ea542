/*
 * Tests the date helpers: free patterns in FormatDate, the forms ParseDate accepts, DBDateDisp and
 * dateAddSep under the global calendar and separator settings, and day and second arithmetic
 * across the edges of months, years and leap days.
 */
#include "base/date_format.h"

#include <gtest/gtest.h>

#include "base/global_settings.h"

namespace tovrak {
namespace {

// Hour, minute, second, month and day all differ, so each case shows which field a letter pair
// took.
const DateTime kJan31{2024, 1, 31, 13, 45, 7};

TEST(FormatDateTest, Patterns) {
  struct Case {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"YYYY/MM/DD", "2024/01/31"},
      {"YYYY/MM", "2024/01"},
      {"YYMMDD", "240131"},
      {"YYYY/MM/DD HH:mm:SS", "2024/01/31 13:45:07"},
      {"yyyy/mm/dd hh:mm:ss", "2024/01/31 13:45:07"},
      {"HH:mm", "13:45"},
      {"HHMM", "1345"},
      {"YYYY-MM-DD HH:MM:SS => ", "2024-01-31 13:45:07 => "},
      {"**記錄時間 - YY/MM/DD, HH:MM:SS ", "**記錄時間 - 24/01/31, 13:45:07 "},
      {"MM/DD HH:MM", "01/31 13:45"},
      {"HH MM", "13 01"},  // a blank between: month, not minutes
  };
  // Letter case does not matter: the lower-case pattern gives the same text as the upper-case one.
  for (const Case& c : cases) EXPECT_EQ(FormatDate(kJan31, c.pattern), c.expected) << c.pattern;
}

TEST(ParseDateTest, AcceptsWhatTheProgramAndDatabasesWrite) {
  EXPECT_EQ(ParseDate("2024/01/31"), (DateTime{2024, 1, 31, 0, 0, 0}));
  EXPECT_EQ(ParseDate("2024-01-31 10:20:30"), (DateTime{2024, 1, 31, 10, 20, 30}));
  EXPECT_EQ(ParseDate("2024/1/5 8:05"), (DateTime{2024, 1, 5, 8, 5, 0}));
  EXPECT_EQ(ParseDate("2024-01-31 10:20:30.123+08"), (DateTime{2024, 1, 31, 10, 20, 30}));
  EXPECT_EQ(ParseDate("2024-01-31T10:20:30Z"), (DateTime{2024, 1, 31, 10, 20, 30}));
  // These are rejected: impossible dates and times, mixed separators, trailing text, and a date
  // with no separators at all.
  for (const char* bad : {"", "abc", "12", "2024/02/30", "2024/13/01", "2024-01/31",
                          "2024/01/31 25:00", "2024/01/31x", "20240131"})
    EXPECT_EQ(ParseDate(bad), std::nullopt) << bad;
}

class DateDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalSettings.Calendar = "YYYY/MM/DD";
    GlobalSettings.DateSep = "/";
  }
  // GlobalSettings is shared by all tests, so it is put back to its defaults after each one.
  void TearDown() override { GlobalSettings = {}; }
};

// CC is the year minus 1911, with at least two digits: 2010 gives 99, 2011 gives 100 and 1911
// gives 00, so CCMMDD yields six or seven characters.
TEST_F(DateDisplayTest, NamedFormsAndRocYears) {
  struct Case {
    const char* calendar;
    const char* sep;
    DateTime date;
    const char* expected;
  } cases[] = {
      {"YYYY/MM/DD", "-", {2024, 1, 31, 23, 59, 59}, "2024-01-31"},
      {"YY/MM/DD", "/", kJan31, "24/01/31"},
      {"CC/MM/DD", "/", kJan31, "113/01/31"},
      {"CCMMDD", "/", kJan31, "1130131"},
      {"CCMMDD", "/", {2010, 12, 31}, "991231"},
      {"CCMMDD", "/", {2011, 1, 1}, "1000101"},
      {"CCMMDD", "/", {1911, 5, 1}, "000501"},
      {"YYYY/MM", "-", kJan31, "2024/01"},  // always "/"
      {"YYMMDD", "-", kJan31, "240131"},
      {"yyyy/mm/dd", "-", kJan31, "2024/01/31"},  // not a named form: a pattern
      {"YYYY年MM月DD日", "/", kJan31, "2024年01月31日"},
  };
  for (const Case& c : cases) {
    GlobalSettings.Calendar = c.calendar;
    GlobalSettings.DateSep = c.sep;
    EXPECT_EQ(DBDateDisp(c.date), c.expected) << c.calendar;
  }
}

TEST_F(DateDisplayTest, ValuesThatAreNoDateGiveEmptyText) {
  EXPECT_EQ(DBDateDisp(std::nullopt), "");
  EXPECT_EQ(DBDateDisp(std::optional<std::string_view>("")), "");
  EXPECT_EQ(DBDateDisp(std::optional<std::string_view>("12.5")), "");
  // A date-time string is shown as its date only, in the calendar form that is set.
  EXPECT_EQ(DBDateDisp(std::optional<std::string_view>("2024-01-31 23:59:59")), "2024/01/31");
}

TEST_F(DateDisplayTest, DateAddSep) {
  auto sep = [](const char* v) { return dateAddSep(std::optional<std::string_view>(v)); };
  EXPECT_EQ(sep("240131"), "24/01/31");
  EXPECT_EQ(sep("20240131"), "2024/01/31");
  EXPECT_EQ(sep("2024/01/31"), "2024/01/31");  // holds the separator: unchanged
  // Only six or eight characters get separators; seven characters give empty text.
  EXPECT_EQ(sep("2024131"), "");
  EXPECT_EQ(sep("abcdef"), "ab/cd/ef");  // digits are not checked
  EXPECT_EQ(sep(""), "");
  EXPECT_EQ(dateAddSep(std::nullopt), "");
  // The separator setting decides both what is inserted and what counts as already separated.
  GlobalSettings.DateSep = "-";
  EXPECT_EQ(sep("20240131"), "2024-01-31");
  EXPECT_EQ(sep("2024/01/31"), "");  // 10 characters without "-"
}

// Each step crosses an edge: March 1 goes back to February 29 of a leap year, and one second
// crosses the year boundary in both directions.
TEST(DateTimeTest, ArithmeticCrossesMonthsYearsAndLeapDays) {
  EXPECT_EQ((DateTime{2024, 3, 1}).AddDays(-1), (DateTime{2024, 2, 29}));
  EXPECT_EQ((DateTime{2023, 12, 31, 23, 59, 59}).AddSeconds(1), (DateTime{2024, 1, 1, 0, 0, 0}));
  EXPECT_EQ((DateTime{2024, 1, 1, 0, 0, 0}).AddSeconds(-1), (DateTime{2023, 12, 31, 23, 59, 59}));
}

}  // namespace
}  // namespace tovrak
