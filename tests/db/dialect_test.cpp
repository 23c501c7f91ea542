// The dialect table and the SQL literal routines.
#include <gtest/gtest.h>

#include "base/sql_globals.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

class Dialects : public test::ProgramDirTest {
 protected:
  void SetUp() override {
    ProgramDirTest::SetUp();
    gCNT.reset();
    gDBType = gDBNow = gDBNewIDSQL = "";
    gDBDateQuote = "'";
  }
  void TearDown() override {
    gCNT.reset();
    gDBDateQuote = "'";
    ProgramDirTest::TearDown();
  }
};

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
  const DialectCase cases[] = {
      {sql, std::nullopt, "MS_SQL", "getDate()", "'", identity},
      {pg, std::nullopt, "PG_SQL", "now()", "'", lastval},
      // "PostgreSQL" at the very start is not seen; the provider decides.
      {"PostgreSQL=1;Provider=SQLOLEDB;data source=H;", std::nullopt, "MS_SQL", "getDate()", "'", identity},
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
    EXPECT_EQ(gDBType, c.type) << c.connStr << " " << c.key.value_or("-");
    EXPECT_EQ(gDBNow, c.now);
    EXPECT_EQ(gDBDateQuote, c.quote);
    EXPECT_EQ(gDBNewIDSQL, c.newId);
  }
}

TEST_F(Dialects, WithoutAnyConnectionTheGlobalsStayAndTheErrorIsShown) {
  gDBType = "PG_SQL";
  SetDBType();
  EXPECT_EQ(gDBType, "PG_SQL");
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_NE(ui.warnings[0].text.find("basADODB_SetDBType"), std::string::npos);
}

TEST_F(Dialects, QuotDateByDialect) {
  EXPECT_EQ(QuotDate(std::optional<std::string_view>{}), "NULL");
  for (const char* notADate : {"", "abc", "2024/13/01", "2024/02/30"})
    EXPECT_EQ(QuotDate(std::string_view(notADate)), "NULL") << notADate;
  EXPECT_EQ(QuotDate(std::string_view("2024/1/5")), "'2024/01/05 00:00:00'");
  EXPECT_EQ(QuotDate(DateTime{2024, 3, 5, 14, 7, 9}), "'2024/03/05 14:07:09'");
  EXPECT_EQ(QuotDate(std::string_view("2024/1/5"), "MSDAORA"),
            "TO_DATE('2024/01/05 00:00:00','YYYY/MM/DD HH24:MI:SS')");
  gDBDateQuote = "#";
  EXPECT_EQ(QuotDate(std::string_view("2024/1/5")), "#2024/01/05 00:00:00#");
  EXPECT_EQ(QuotDate(std::string_view("2024/1/5"), "SQLOLED"), "#2024/01/05 00:00:00#");
  gDBDateQuote = "TO_DATE";
  EXPECT_EQ(QuotDate(std::string_view("2024-01-05 13:45:07")),
            "TO_DATE('2024/01/05 13:45:07','YYYY/MM/DD HH24:MI:SS')");
}

TEST(Literals, QuotStrAndQuotCleanStr) {
  struct Case { std::optional<std::string_view> in; const char* str; const char* clean; };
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
