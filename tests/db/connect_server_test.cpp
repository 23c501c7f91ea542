// Opening the headquarters connection from the settings.
#include <gtest/gtest.h>

#include "db/hq_connection.h"
#include "db_test_env.h"
#include "service/scheduler.h"
#include "shell/main_model.h"

namespace tovrak::test {
namespace {

class ConnectServerTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // The settings aim at the test server before any test runs; tests that move the port or
    // password put them back with TestPgPort and a saved password.
    PointAtTestServer(state.settings);
    // The model's grid shows this activity, with row 0 as its header, so a grid of one row means
    // nothing was logged.
    model.ShowActivityOf(activity);
  }
  // Everything the program wrote where someone could read it.
  std::string AllLogs() {
    // Both log files, every grid cell including the header row, and every warning text go into one
    // string, so a single search shows whether a secret reached any of them.
    std::string all = Slurp(dir / "Tovrak.ERR") + Slurp(dir / "Tovrak.LOG");
    for (int r = 0; r < model.fgSysLog.Rows(); ++r)
      for (int c = 0; c < model.fgSysLog.Cols(); ++c) all += model.fgSysLog.TextMatrix(r, c) + "\n";
    for (const auto& w : ui.warnings) all += w.text;
    return all;
  }
  ServiceState state;
  // The model is declared after the state it is built on, so the state is constructed first.
  MainModel model{state};
};

TEST_F(ConnectServerTest, OpensSetsTheDialectAndLoadsTheFactoryList) {
  // A stale row placed beforehand: the four rows below show that connecting replaces the factory
  // list rather than adding to it.
  hq.factories.AddItem("OLD\tstale");
  ASSERT_TRUE(ConnectServer(hq, state.settings, activity));
  ASSERT_TRUE(hq.get());
  EXPECT_EQ(hq.get()->State(), adStateOpen);
  EXPECT_EQ(hq.get()->Dialect().type, "PG_SQL");
  EXPECT_EQ(hq.get()->Dialect().now, "now()");
  EXPECT_EQ(hq.get()->Dialect().newIdSql, " SELECT lastval() AS NewRNo ");
  // The factory query is the last statement sent, so loading the list is the connect's final step.
  EXPECT_EQ(hq.get()->LastStatement(),
            "Select Code ,Dscp From xxCode  Where CodeType = 'Factory'  Order by Code ");

  const Grid& f = hq.factories;
  ASSERT_EQ(f.Rows(), 4);  // header and the three demo factories
  EXPECT_EQ(f.Cols(), 2);
  EXPECT_EQ(f.TextMatrix(0, 0), "代號");
  EXPECT_EQ(f.TextMatrix(0, 1), "工廠別");
  EXPECT_EQ(f.TextMatrix(1, 0), "F1");
  EXPECT_EQ(f.TextMatrix(2, 1), "012");
  EXPECT_EQ(f.RowData(3), 9);
  EXPECT_EQ(f.FindRow("012", 1, 1), 2);

  // A second connect closes and replaces the first.
  Connection* first = hq.get();
  // Reconnecting leaves the list at four rows, not eight, and logs nothing.
  ASSERT_TRUE(ConnectServer(hq, state.settings, activity));
  EXPECT_NE(hq.get(), first);
  EXPECT_EQ(hq.factories.Rows(), 4);
  EXPECT_EQ(model.fgSysLog.Rows(), 1);  // nothing logged
}

TEST_F(ConnectServerTest, FailedOpenIsLoggedWithoutThePassword) {
  struct Case {
    const char* port;
    const char* password;
  };
  // The first case fails on a closed port. The second keeps the port and fails on the password
  // alone. Both passwords hold ';' or '}', which end or close a connection-string value, so
  // masking is tested across those characters.
  for (const Case& c : {Case{"1", "S3cr3t;pw"}, Case{nullptr, "Wr0ng}pw"}}) {
    if (c.port) state.settings.DBPort = c.port;  // nobody listens on port 1
    state.settings.DBPassword = c.password;
    // Clearing the grid leaves only its header, so each case's single failure row is row 1.
    model.cmdClear_Click();
    EXPECT_FALSE(ConnectServer(hq, state.settings, activity)) << c.password;
    // A failed open still leaves a connection object, closed.
    ASSERT_TRUE(hq.get());
    EXPECT_EQ(hq.get()->State(), adStateClosed);
    ASSERT_EQ(model.fgSysLog.Rows(), 2);
    EXPECT_EQ(model.fgSysLog.TextMatrix(1, 1), "連線");
    EXPECT_EQ(model.fgSysLog.TextMatrix(1, 2), "連線POS主機資料庫失敗!");
    EXPECT_NE(Slurp(dir / "Tovrak.ERR").find("(ConnectADO)"), std::string::npos);
    EXPECT_EQ(AllLogs().find(c.password), std::string::npos) << AllLogs();
    // Puts the working port back after each case, which is why the second case reaches the real
    // server.
    state.settings.DBPort = TestPgPort();
  }
}

// No SQL Server runs here: the FreeTDS path is seen failing on a closed port.
TEST_F(ConnectServerTest, SqlServerPathFailsCleanlyWhenNoServerAnswers) {
  state.settings.DBProvider = "SQL";
  state.settings.DBPort = "1";
  state.settings.DBPassword = "Tds;Secret";
  EXPECT_FALSE(ConnectServer(hq, state.settings, activity));
  ASSERT_TRUE(hq.get());
  // The "SQL" provider setting makes the connection a SQLOLEDB one.
  EXPECT_EQ(hq.get()->Provider(), "SQLOLEDB");
  EXPECT_EQ(
      hq.get()->ConnectionString(),
      "Provider=SQLOLEDB;data source=127.0.0.1,1;initial catalog=ZHQ;User ID=KBHX;Password=****;");
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 2), "連線POS主機資料庫失敗!");
  EXPECT_NE(Slurp(dir / "Tovrak.ERR").find("(ConnectADO)"), std::string::npos);
  EXPECT_EQ(AllLogs().find("Tds;Secret"), std::string::npos) << AllLogs();
}

// The service's start: the failure's line stays as it is, a second line
// (newest, on top) and the service's state name what failed.
TEST_F(ConnectServerTest, AFailedStartNamesHostPortDatabaseAndReasonUntilAStartWorks) {
  const std::string password = state.settings.DBPassword;
  state.settings.DBPort = "1";  // nobody listens on port 1
  state.settings.DBPassword = "S3cr3t;pw";
  Scheduler service(state, hq, activity);
  service.Start();
  EXPECT_FALSE(state.running);
  // Three rows: the header, the detailed reason at row 1 as the newest, and the usual failure line
  // below it at row 2.
  ASSERT_EQ(model.fgSysLog.Rows(), 3);
  EXPECT_EQ(model.fgSysLog.TextMatrix(2, 2), "連線POS主機資料庫失敗!");
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 1), "連線");
  const std::string detail = model.fgSysLog.TextMatrix(1, 2);
  const std::string named = "主機 127.0.0.1 連接埠 1 資料庫 ZHQ: ";
  EXPECT_EQ(detail.substr(0, named.size()), named);
  // At least five characters after the host, port and database prefix show that the server's own
  // reason was appended.
  EXPECT_GT(detail.size(), named.size() + 5) << "the server's reason is missing";
  EXPECT_EQ(state.connectFailure, detail);
  EXPECT_EQ(AllLogs().find("S3cr3t"), std::string::npos) << AllLogs();

  state.settings.DBPort = TestPgPort();
  state.settings.DBPassword = password;
  service.Start();
  EXPECT_TRUE(state.running);
  // A start that connects clears the failure text kept from the failed start.
  EXPECT_EQ(state.connectFailure, "");
  service.Pause();
}

TEST(ConnectFailureText, KeepsThePasswordOutAndStaysOnOneLine) {
  Settings settings;
  settings.DataSource = "hqsrv";
  settings.DBPort = "5433";
  settings.DBPassword = "pw";
  // The host comes out upper-cased. Every tab, CR and LF becomes a space, so "\r\n" leaves two
  // spaces and the final "\n" is trimmed. Every occurrence of the password is masked.
  EXPECT_EQ(ConnectFailureText(settings, "ZHQ", "FATAL:\tlogin \"pw\" refused\r\nfor pw\n"),
            "主機 HQSRV 連接埠 5433 資料庫 ZHQ: FATAL: login \"****\" refused  for ****");
  settings.DBPassword.clear();
  EXPECT_EQ(ConnectFailureText(settings, "S01", "timeout"),
            "主機 HQSRV 連接埠 5433 資料庫 S01: timeout");
}

TEST_F(ConnectServerTest, UnknownProviderFailsSilently) {
  // An unknown provider builds no connection, adds no grid row and writes nothing to the error
  // file.
  state.settings.DBProvider = "Oracle";
  EXPECT_FALSE(ConnectServer(hq, state.settings, activity));
  EXPECT_FALSE(hq.get());
  EXPECT_EQ(model.fgSysLog.Rows(), 1);
  EXPECT_EQ(Slurp(dir / "Tovrak.ERR"), "");
}

TEST_F(ConnectServerTest, HostThatWouldAddAttributesIsRefused) {
  // The ';' would add a DATABASE attribute to the string, so the connect is refused before opening
  // and logged like any failed open.
  state.settings.DataSource = "127.0.0.1;DATABASE=postgres";
  EXPECT_FALSE(ConnectServer(hq, state.settings, activity));
  ASSERT_TRUE(hq.get());
  EXPECT_EQ(hq.get()->State(), adStateClosed);
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 2), "連線POS主機資料庫失敗!");
  EXPECT_NE(Slurp(dir / "Tovrak.ERR").find("ConnectADO"), std::string::npos);
}

}  // namespace
}  // namespace tovrak::test
