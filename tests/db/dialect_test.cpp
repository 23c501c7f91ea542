// The dialect table and the SQL literal routines.
#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/dialect.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

class Dialects : public test::ProgramDirTest {};

// A key of nullopt passes no key, so the dialect is taken from the connection string. A present
// key, even an empty one, is looked up exactly.
struct DialectCase {
  const char* connStr;
  std::optional<std::string> key;
  const char* type;
  const char* now;
  const char* quote;
  const char* newId;
};

TEST_F(Dialects, SetDBTypeFillsTheTableRowOfTheKey) {
  const char* sql = "Provider=SQLOLEDB;data source=H;initial catalog=ZHQ;User ID=U;Password=P;";
  const char* pg = "DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;SERVER=H;PORT=5432;UID=U;PWD=P;";
  const char* identity = " SELECT @@IDENTITY AS 'NewRNo' ";
  const char* lastval = " SELECT lastval() AS NewRNo ";
  // The sql and pg strings alone give MS_SQL and PG_SQL. A matching key overrides the string, so
  // MSDASQL over an SQL Server string still yields PG_SQL. A key that matches no row, such as
  // lowercase "postgre" or "", falls to SQL_DB.
  const DialectCase cases[] = {
      {sql, std::nullopt, "MS_SQL", "getDate()", "'", identity},
      {pg, std::nullopt, "PG_SQL", "now()", "'", lastval},
      // "PostgreSQL" at the very start is not seen; the provider decides.
      {"PostgreSQL=1;Provider=SQLOLEDB;data source=H;", std::nullopt, "MS_SQL", "getDate()", "'",
       identity},
      {sql, "MSDAORA", "ORACLE", "SYSDATE", "TO_DATE", identity},
      {sql, "MSDASQL", "PG_SQL", "now()", "'", lastval},
      {sql, "MICROSO", "ACCESS", "now()", "#", identity},
      {sql, "POSTGRE", "PG_SQL", "now()", "'", lastval},
      {pg, "postgre", "SQL_DB", "getDate()", "'", identity},  // keys compare exactly
      {pg, "", "SQL_DB", "getDate()", "'", identity},
  };
  for (const auto& c : cases) {
    Connection conn;
    conn.SetConnectionString(c.connStr);
    SetDBType(&conn, c.key);
    const SqlDialect& d = conn.Dialect();
    EXPECT_EQ(d.type, c.type) << c.connStr << " " << c.key.value_or("-");
    EXPECT_EQ(d.now, c.now);
    EXPECT_EQ(d.dateQuote, c.quote);
    EXPECT_EQ(d.newIdSql, c.newId);
    // The same dialect as the connection would take when it opens.
    const SqlDialect opened = DialectFor(conn.Provider(), c.connStr, c.key);
    EXPECT_EQ(opened.type, d.type);
  }
}

TEST_F(Dialects, WithoutAnyConnectionNothingChangesAndTheErrorIsShown) {
  // A null connection leaves nothing to set, so the routine only warns, and the warning names it.
  SetDBType(nullptr);
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_NE(ui.warnings[0].text.find("basADODB_SetDBType"), std::string::npos);
}

TEST_F(Dialects, QuotDateByDialect) {
  SqlDialect d;  // before any connection: the apostrophe
  EXPECT_EQ(QuotDate(std::optional<std::string_view>{}, d), "NULL");
  // Empty text, text that is not a date, month 13 and 30 February each give the SQL NULL literal,
  // not a quoted string.
  for (const char* notADate : {"", "abc", "2024/13/01", "2024/02/30"})
    EXPECT_EQ(QuotDate(std::string_view(notADate), d), "NULL") << notADate;
  // Single-digit month and day are zero-padded, and a date without a time gets midnight.
  EXPECT_EQ(QuotDate(std::string_view("2024/1/5"), d), "'2024/01/05 00:00:00'");
  EXPECT_EQ(QuotDate(DateTime{2024, 3, 5, 14, 7, 9}, d), "'2024/03/05 14:07:09'");
  // The MSDAORA key forces the TO_DATE form even though the dialect's quote is the apostrophe.
  EXPECT_EQ(QuotDate(std::string_view("2024/1/5"), d, "MSDAORA"),
            "TO_DATE('2024/01/05 00:00:00','YYYY/MM/DD HH24:MI:SS')");
  d.dateQuote = "#";
  EXPECT_EQ(QuotDate(std::string_view("2024/1/5"), d), "#2024/01/05 00:00:00#");
  // A non-Oracle key leaves the dialect's own quote in use.
  EXPECT_EQ(QuotDate(std::string_view("2024/1/5"), d, "SQLOLED"), "#2024/01/05 00:00:00#");
  d.dateQuote = "TO_DATE";
  // Dash-separated input is rewritten with slashes inside TO_DATE.
  EXPECT_EQ(QuotDate(std::string_view("2024-01-05 13:45:07"), d),
            "TO_DATE('2024/01/05 13:45:07','YYYY/MM/DD HH24:MI:SS')");
}

TEST(Literals, QuotStrAndQuotCleanStr) {
  struct Case {
    std::optional<std::string_view> in;
    const char* str;
    const char* clean;
  };
  // QuotStr trims surrounding spaces and doubles each apostrophe. QuotCleanStr does the same, and
  // also drops commas, CR-LF pairs and lone LFs. A null or empty input gives an empty quoted
  // string.
  const Case cases[] = {
      {std::nullopt, "''", "''"},
      {"", "''", "''"},
      {" O'Neil ", "'O''Neil'", "'O''Neil'"},
      {"a,b\r\nc", "'a,b\r\nc'", "'abc'"},
      {"x\ny\rz", "'x\ny\rz'", "'xy\rz'"},  // a lone CR stays
      {"'; drop table x; --", "'''; drop table x; --'", "'''; drop table x; --'"},
      {"  台北,門市  ", "'台北,門市'", "'台北門市'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuotStr(c.in), c.str) << c.in.value_or("(null)");
    EXPECT_EQ(QuotCleanStr(c.in), c.clean) << c.in.value_or("(null)");
  }
}

}  // namespace
}  // namespace tovrak
