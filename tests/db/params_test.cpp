// Parameters, the application log and the table test on the real server.
#include <gtest/gtest.h>

#include "base/global_settings.h"
#include "base/text.h"
#include "db/app_log.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "db/params.h"
#include "db_test_env.h"

namespace tovrak::test {
namespace {

// Each test opens the HQ connection; ParamRow reads a parameter's value and both timestamps by
// ParamID.
class ParamsTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    OpenHQ();
  }
  Recordset ParamRow(const std::string& name) {
    return hq.get()->Execute("SELECT ParamValue, FileDate, UpdDate FROM xxPARAM WHERE ParamID = " +
                             QuotStr(name));
  }
};

TEST_F(ParamsTest, SetParamValueInsertsThenUpdates) {
  // A name unique to the run, so the first call finds no row and inserts.
  const std::string name = Unique("P");
  ASSERT_TRUE(SetParamValue(hq.get(), name, "a,b"));
  EXPECT_EQ(hq.get()->LastStatement(),
            "INSERT INTO xxPARAM (ParamID, ParamValue, FileDate)  VALUES ( '" + name +
                "' , 'a,b' , now())");
  Recordset first = ParamRow(name);
  EXPECT_EQ(first.Text("ParamValue"), "a,b");  // the insert keeps the comma
  EXPECT_NE(first.Value("FileDate"), std::nullopt);
  EXPECT_EQ(first.Value("UpdDate"), std::nullopt);

  // The same name again takes the update path; the expected text shows the comma dropped from the
  // value there, and UpdDate is now set where the insert left it NULL.
  ASSERT_TRUE(SetParamValue(hq.get(), name, "a,b"));
  EXPECT_EQ(
      hq.get()->LastStatement(),
      "Update xxPARAM  Set ParamValue = 'ab' , UpdDate = now() WHERE ParamID = '" + name + "'");
  Recordset second = ParamRow(name);
  EXPECT_EQ(second.Text("ParamValue"), "ab");
  EXPECT_NE(second.Value("UpdDate"), std::nullopt);
  EXPECT_TRUE(ui.warnings.empty());

  // On the closed connection the call fails and shows exactly one warning naming SetParamValue.
  hq.get()->Close();
  EXPECT_FALSE(SetParamValue(hq.get(), name, "x"));
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_NE(ui.warnings[0].text.find("SetParamValue"), std::string::npos);
}

TEST_F(ParamsTest, GetParamValueIgnoresCaseOnPostgreSQLOnly) {
  const std::string name = Unique("LastFileDate");
  ASSERT_TRUE(SetParamValue(hq.get(), name, "20240131"));
  std::string value = "untouched";
  // On PostgreSQL the lookup compares upper(ParamID), so the upper-cased name still finds the
  // mixed-case row.
  EXPECT_TRUE(getParamValue(hq.get(), UCase(name), value));
  EXPECT_EQ(value, "20240131");
  EXPECT_EQ(hq.get()->LastStatement(),
            "Select *  from xxPARAM WHERE upper(ParamID) = '" + UCase(name) + "'");

  // Other dialects compare exactly; the server's collation decides.
  SqlDialect sqlServer = hq.get()->Dialect();
  // Under the MS_SQL dialect the statement compares ParamID as given; on this server the
  // upper-cased name then misses, and value stays as it was.
  sqlServer.type = "MS_SQL";
  hq.get()->SetDialect(sqlServer);
  value = "untouched";
  EXPECT_FALSE(getParamValue(hq.get(), UCase(name), value));
  EXPECT_EQ(hq.get()->LastStatement(),
            "Select *  from xxPARAM WHERE ParamID = '" + UCase(name) + "'");
  EXPECT_EQ(value, "untouched");
  SetDBType(hq.get());

  // A missing parameter returns false and leaves value alone, while a row whose ParamValue is NULL
  // also returns false but empties value.
  EXPECT_FALSE(getParamValue(hq.get(), Unique("missing"), value));
  EXPECT_EQ(value, "untouched");
  const std::string empty = Unique("empty");
  hq.get()->Execute("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('" + empty + "', NULL)");
  EXPECT_FALSE(getParamValue(hq.get(), empty, value));
  EXPECT_EQ(value, "");

  // A failure on the closed connection keeps value, goes to Tovrak.ERR marked (getParamValue) and
  // shows no warning, unlike SetParamValue.
  hq.get()->Close();
  value = "kept";
  EXPECT_FALSE(getParamValue(hq.get(), name, value));
  EXPECT_EQ(value, "kept");
  EXPECT_NE(Slurp(dir / "Tovrak.ERR").find("(getParamValue)"), std::string::npos);
  EXPECT_TRUE(ui.warnings.empty());
}

// WriteAPLog takes the user and workstation from GlobalSettings; the expectations show line breaks
// and commas removed from the message, the remark trimmed, and Remark NULL when none is given.
TEST_F(ParamsTest, WriteAPLogWithAndWithoutRemark) {
  GlobalSettings.UserID = "op1";
  GlobalSettings.ComputerName = "HQPC";
  const std::string prog = Unique("Tovrak");
  // The statement a caller is reporting stays its own: WriteAPLog builds in its own text.
  auto caller = Open(Backend::Libpq);
  caller->Execute("SELECT 'caller''s statement'");
  WriteAPLog(hq.get(), prog, "轉入PO檔", "第一行\r\n第二行\n, 完");
  WriteAPLog(hq.get(), prog, "StoreMenu", "OK", std::string_view(" PO1.txt "));
  EXPECT_EQ(caller->LastStatement(), "SELECT 'caller''s statement'");
  Recordset rs =
      hq.get()->Execute("SELECT * FROM xxAPLOG WHERE ProgID = '" + prog + "' ORDER BY RNo");
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.Text("UserID"), "op1");
  EXPECT_EQ(rs.Text("LoginWS"), "HQPC");
  EXPECT_EQ(rs.Text("ActionID"), "轉入PO檔");
  EXPECT_EQ(rs.Text("LogMsg"), "第一行第二行 完");
  EXPECT_EQ(rs.Value("Remark"), std::nullopt);
  EXPECT_NE(rs.Value("FileDate"), std::nullopt);
  rs.MoveNext();
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.Text("Remark"), "PO1.txt");
  rs.MoveNext();
  EXPECT_TRUE(rs.Eof());

  // With the connection closed the write fails quietly: only Tovrak.ERR records it, marked
  // (WriteAPLog).
  hq.get()->Close();
  WriteAPLog(hq.get(), prog, "x", "y");
  EXPECT_NE(Slurp(dir / "Tovrak.ERR").find("(WriteAPLog)"), std::string::npos);
  EXPECT_TRUE(ui.warnings.empty());
}

// WriteAPLogUser stores the date argument as ProgID; an explicit user, here "012", replaces
// GlobalSettings.UserID, and without one op1 is stored with a NULL Remark.
TEST_F(ParamsTest, WriteAPLogUserTakesTheUserAndRestoresTheDialect) {
  GlobalSettings.UserID = "op1";
  const std::string date = Unique("2024/01/31");
  SqlDialect other = hq.get()->Dialect();
  other.type = "SQL_DB";
  hq.get()->SetDialect(other);
  WriteAPLogUser(hq.get(), date, "DD檔轉入", "轉入成功", std::string_view("OK"),
                 std::string_view("012"));
  // Though the dialect was switched to SQL_DB before the call, its type reads PG_SQL afterwards.
  EXPECT_EQ(hq.get()->Dialect().type, "PG_SQL");
  WriteAPLogUser(hq.get(), date, "DD檔轉入", "轉入失敗");
  Recordset rs = hq.get()->Execute("SELECT UserID, Remark FROM xxAPLOG WHERE ProgID = '" + date +
                                   "' ORDER BY RNo");
  EXPECT_EQ(rs.Text("UserID"), "012");
  EXPECT_EQ(rs.Text("Remark"), "OK");
  rs.MoveNext();
  EXPECT_EQ(rs.Text("UserID"), "op1");
  EXPECT_EQ(rs.Value("Remark"), std::nullopt);
}

// No SQL Server runs here: its statements are checked as text.
TEST(SqlServerStatements, ApplicationLogWithSixOrSevenColumns) {
  GlobalSettings.ComputerName = "HQPC";
  SqlDialect sqlServer;
  sqlServer.now = "getDate()";
  EXPECT_EQ(
      APLogStatement(sqlServer, "op1", "Tovrak", "StoreMenu", "載入,OK\r\n", std::nullopt),
      "INSERT INTO xxAPLOG (  UserID,  LoginWS,  ProgID,  ActionID,  LogMsg,  FileDate  ) VALUES ( "
      "'op1', 'HQPC', 'Tovrak', 'StoreMenu', '載入OK', getDate()) ");
  EXPECT_EQ(
      APLogStatement(sqlServer, "op1", "Tovrak", "轉入PO檔", "m", std::string_view("PO1.txt")),
      "INSERT INTO xxAPLOG (  UserID,  LoginWS,  ProgID,  ActionID,  LogMsg,  Remark,  FileDate  ) "
      "VALUES ( 'op1', 'HQPC', 'Tovrak', '轉入PO檔', 'm', 'PO1.txt', getDate()) ");
  // GlobalSettings is reset so the computer name set here does not reach other tests.
  GlobalSettings = {};
}

class TableExistsTest : public BothBackends {};

// Runs once per backend; a null connection answers false before any probe.
TEST_P(TableExistsTest, ProbesOnlyPlainNamesOnAnOpenConnection) {
  auto conn = Open(GetParam());
  EXPECT_FALSE(DBTableExists(nullptr, "xxPARAM"));
  EXPECT_TRUE(DBTableExists(conn.get(), "xxPARAM"));
  // The name goes quoted, in lower case as PostgreSQL folds an unquoted one.
  EXPECT_EQ(conn->LastStatement(), "Select count(*) from \"xxparam\" Where 1 <> 1 ");
  EXPECT_TRUE(DBTableExists(conn.get(), "ocheck"));
  EXPECT_TRUE(DBTableExists(conn.get(), "OCHECK  "));  // a header may carry spaces after the name
  EXPECT_FALSE(DBTableExists(conn.get(), "no_such_table"));

  conn->Execute("CREATE TEMP TABLE victim (x integer)");
  // Names with an inner or leading space, a semicolon, a comment mark, a leading digit, or nothing
  // at all are refused before any statement is sent; the table named victim survives all of them.
  for (const char* name :
       {"xxPARAM x", "victim; DROP TABLE victim", " OCHECK", "", "1abc", "victim--"}) {
    conn->Execute("SELECT 'unchanged'");
    EXPECT_FALSE(DBTableExists(conn.get(), name)) << name;
    EXPECT_EQ(conn->LastStatement(), "SELECT 'unchanged'") << name;  // nothing was sent
  }
  EXPECT_TRUE(DBTableExists(conn.get(), "victim"));

  // A keyword is a name like any other.
  EXPECT_FALSE(DBTableExists(conn.get(), "order"));
  conn->Execute("CREATE TEMP TABLE \"order\" (x integer)");
  EXPECT_TRUE(DBTableExists(conn.get(), "Order  "));

  // Inside a transaction a missing table does not spoil the rest.
  conn->BeginTrans();
  conn->Execute("INSERT INTO victim VALUES (1)");
  EXPECT_FALSE(DBTableExists(conn.get(), "no_such_table"));
  EXPECT_FALSE(DBTableExists(conn.get(), "select"));
  conn->Execute("INSERT INTO victim VALUES (2)");
  conn->CommitTrans();
  EXPECT_EQ(conn->Execute("SELECT count(*) FROM victim").Text(0), "2");

  conn->Close();
  // On the closed connection the probe answers false.
  EXPECT_FALSE(DBTableExists(conn.get(), "xxPARAM"));
}

INSTANTIATE_TEST_SUITE_P(Db, TableExistsTest, ::testing::Values(Backend::Libpq, Backend::Odbc),
                         BackendName);

}  // namespace
}  // namespace tovrak::test
