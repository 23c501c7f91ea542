// Parameters, the application log and the table test on the real server.
#include <gtest/gtest.h>

#include "base/global_settings.h"
#include "base/sql_globals.h"
#include "base/text.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "db/params.h"
#include "db_test_env.h"

namespace tovrak::test {
namespace {

class ParamsTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    OpenHQ();
  }
  Recordset ParamRow(const std::string& name) {
    return gCNT->Execute("SELECT ParamValue, FileDate, UpdDate FROM xxPARAM WHERE ParamID = " + QuotStr(name));
  }
};

TEST_F(ParamsTest, SetParamValueInsertsThenUpdates) {
  const std::string name = Unique("P");
  ASSERT_TRUE(SetParamValue(name, "a,b"));
  EXPECT_EQ(gSQL, "INSERT INTO xxPARAM (ParamID, ParamValue, FileDate)  VALUES ( '" + name +
                      "' , 'a,b' , now())");
  Recordset first = ParamRow(name);
  EXPECT_EQ(first.Text("ParamValue"), "a,b");  // the insert keeps the comma
  EXPECT_NE(first.Value("FileDate"), std::nullopt);
  EXPECT_EQ(first.Value("UpdDate"), std::nullopt);

  ASSERT_TRUE(SetParamValue(name, "a,b"));
  EXPECT_EQ(gSQL, "Update xxPARAM  Set ParamValue = 'ab' , UpdDate = now() WHERE ParamID = '" + name + "'");
  Recordset second = ParamRow(name);
  EXPECT_EQ(second.Text("ParamValue"), "ab");
  EXPECT_NE(second.Value("UpdDate"), std::nullopt);
  EXPECT_TRUE(ui.warnings.empty());

  gCNT->Close();
  EXPECT_FALSE(SetParamValue(name, "x"));
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_NE(ui.warnings[0].text.find("SetParamValue"), std::string::npos);
}

TEST_F(ParamsTest, GetParamValueIgnoresCaseOnPostgreSQLOnly) {
  const std::string name = Unique("LastFileDate");
  ASSERT_TRUE(SetParamValue(name, "20240131"));
  std::string value = "untouched";
  EXPECT_TRUE(getParamValue(UCase(name), value));
  EXPECT_EQ(value, "20240131");
  EXPECT_EQ(gSQL, "Select *  from xxPARAM WHERE upper(ParamID) = '" + UCase(name) + "'");

  // Other dialects compare exactly; the server's collation decides.
  gDBType = "MS_SQL";
  value = "untouched";
  EXPECT_FALSE(getParamValue(UCase(name), value));
  EXPECT_EQ(gSQL, "Select *  from xxPARAM WHERE ParamID = '" + UCase(name) + "'");
  EXPECT_EQ(value, "untouched");
  gDBType = "PG_SQL";

  EXPECT_FALSE(getParamValue(Unique("missing"), value));
  EXPECT_EQ(value, "untouched");
  const std::string empty = Unique("empty");
  gCNT->Execute("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('" + empty + "', NULL)");
  EXPECT_FALSE(getParamValue(empty, value));
  EXPECT_EQ(value, "");

  gCNT->Close();
  value = "kept";
  EXPECT_FALSE(getParamValue(name, value));
  EXPECT_EQ(value, "kept");
  EXPECT_NE(Slurp(dir / "Tovrak.ERR").find("(getParamValue)"), std::string::npos);
  EXPECT_TRUE(ui.warnings.empty());
}

TEST_F(ParamsTest, WriteAPLogWithAndWithoutRemark) {
  GlobalSettings.UserID = "op1";
  GlobalSettings.ComputerName = "HQPC";
  const std::string prog = Unique("Tovrak");
  gSQL = "caller's statement";
  WriteAPLog(prog, "轉入PO檔", "第一行\r\n第二行\n, 完");
  WriteAPLog(prog, "StoreMenu", "OK", std::string_view(" PO1.txt "));
  EXPECT_EQ(gSQL, "caller's statement");
  Recordset rs = gCNT->Execute("SELECT * FROM xxAPLOG WHERE ProgID = '" + prog + "' ORDER BY RNo");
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

  gCNT->Close();
  WriteAPLog(prog, "x", "y");
  EXPECT_NE(Slurp(dir / "Tovrak.ERR").find("(WriteAPLog)"), std::string::npos);
  EXPECT_TRUE(ui.warnings.empty());
}

TEST_F(ParamsTest, WriteAPLogUserTakesTheUserAndRestoresTheDialect) {
  GlobalSettings.UserID = "op1";
  const std::string date = Unique("2024/01/31");
  gDBType = "SQL_DB";
  WriteAPLogUser(date, "DD檔轉入", "轉入成功", std::string_view("OK"), std::string_view("012"));
  EXPECT_EQ(gDBType, "PG_SQL");
  WriteAPLogUser(date, "DD檔轉入", "轉入失敗");
  Recordset rs = gCNT->Execute("SELECT UserID, Remark FROM xxAPLOG WHERE ProgID = '" + date + "' ORDER BY RNo");
  EXPECT_EQ(rs.Text("UserID"), "012");
  EXPECT_EQ(rs.Text("Remark"), "OK");
  rs.MoveNext();
  EXPECT_EQ(rs.Text("UserID"), "op1");
  EXPECT_EQ(rs.Value("Remark"), std::nullopt);
}

// No SQL Server runs here: its statements are checked as text.
TEST(SqlServerStatements, ApplicationLogWithSixOrSevenColumns) {
  GlobalSettings.ComputerName = "HQPC";
  gDBNow = "getDate()";
  EXPECT_EQ(APLogStatement("op1", "Tovrak", "StoreMenu", "載入,OK\r\n", std::nullopt),
            "INSERT INTO xxAPLOG (  UserID,  LoginWS,  ProgID,  ActionID,  LogMsg,  FileDate  ) VALUES ( "
            "'op1', 'HQPC', 'Tovrak', 'StoreMenu', '載入OK', getDate()) ");
  EXPECT_EQ(APLogStatement("op1", "Tovrak", "轉入PO檔", "m", std::string_view("PO1.txt")),
            "INSERT INTO xxAPLOG (  UserID,  LoginWS,  ProgID,  ActionID,  LogMsg,  Remark,  FileDate  ) "
            "VALUES ( 'op1', 'HQPC', 'Tovrak', '轉入PO檔', 'm', 'PO1.txt', getDate()) ");
  GlobalSettings = {};
  gDBNow.clear();
}

class TableExistsTest : public BothBackends {};

TEST_P(TableExistsTest, ProbesOnlyPlainNamesOnAnOpenConnection) {
  auto conn = Open(GetParam());
  EXPECT_FALSE(DBTableExists(nullptr, "xxPARAM"));
  EXPECT_TRUE(DBTableExists(conn.get(), "xxPARAM"));
  EXPECT_EQ(gSQL, "Select count(*) from xxPARAM Where 1 <> 1 ");
  EXPECT_TRUE(DBTableExists(conn.get(), "ocheck"));
  EXPECT_TRUE(DBTableExists(conn.get(), "OCHECK  "));  // a header may carry spaces after the name
  EXPECT_FALSE(DBTableExists(conn.get(), "no_such_table"));

  conn->Execute("CREATE TEMP TABLE victim (x integer)");
  for (const char* name : {"xxPARAM x", "victim; DROP TABLE victim", " OCHECK", "", "1abc", "victim--"}) {
    gSQL = "unchanged";
    EXPECT_FALSE(DBTableExists(conn.get(), name)) << name;
    EXPECT_EQ(gSQL, "unchanged") << name;
  }
  EXPECT_TRUE(DBTableExists(conn.get(), "victim"));

  // Inside a transaction a missing table does not spoil the rest.
  conn->BeginTrans();
  conn->Execute("INSERT INTO victim VALUES (1)");
  EXPECT_FALSE(DBTableExists(conn.get(), "no_such_table"));
  conn->Execute("INSERT INTO victim VALUES (2)");
  conn->CommitTrans();
  EXPECT_EQ(conn->Execute("SELECT count(*) FROM victim").Text(0), "2");

  conn->Close();
  EXPECT_FALSE(DBTableExists(conn.get(), "xxPARAM"));
}

INSTANTIATE_TEST_SUITE_P(Db, TableExistsTest, ::testing::Values(Backend::Libpq, Backend::Odbc), BackendName);

}  // namespace
}  // namespace tovrak::test
