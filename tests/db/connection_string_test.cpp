// Connection strings: reading them, the templates of the headquarters and
// store databases, refusing values that would add attributes, and never
// showing the password.
#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/connection_string.h"
#include "db/hq_connection.h"
#include "shell/main_model.h"

namespace tovrak {
namespace {

// Keys match without regard to case and with surrounding spaces trimmed. A braced value turns "}}"
// into '}', as "{a;b}}c}" gives "a;b}c". A quoted value turns a doubled quote into one. An item
// without '=' is dropped.
TEST(ConnectionString, ReadsPlainBracedAndQuotedValues) {
  auto attrs = ParseConnectionString(
      "DRIVER={PostgreSQL Unicode};PWD={a;b}}c};Password=\"x\"\"y;z\";data source = H1 ;bare;");
  ASSERT_TRUE(attrs);
  EXPECT_EQ(FindAttribute(*attrs, "driver"), "PostgreSQL Unicode");
  EXPECT_EQ(FindAttribute(*attrs, "PWD"), "a;b}c");
  EXPECT_EQ(FindAttribute(*attrs, "password"), "x\"y;z");
  EXPECT_EQ(FindAttribute(*attrs, "Data Source"), "H1");
  EXPECT_FALSE(FindAttribute(*attrs, "bare"));
  // An unclosed brace makes the whole parse fail.
  EXPECT_FALSE(ParseConnectionString("PWD={open;UID=x"));
}

TEST(ConnectionString, MasksEveryPasswordAndKeepsTheRest) {
  EXPECT_EQ(MaskPassword("DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;UID=KBHX;PWD=6039;"),
            "DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;UID=KBHX;PWD=****;");
  // A quoted password is replaced whole, quotes included, and the attributes after it are kept.
  EXPECT_EQ(MaskPassword("Provider=SQLOLEDB;User ID=KBHX;Password=\"a;b\";x=1"),
            "Provider=SQLOLEDB;User ID=KBHX;Password=****;x=1");
  // When the value never closes, nothing of the string can be shown, so the whole text becomes the
  // mask.
  EXPECT_EQ(MaskPassword("PWD={never closed"), "****");

  Connection c;
  c.SetConnectionString("DRIVER={PostgreSQL Unicode};UID=KBHX;PWD={6039;x};");
  // The connection hands back only the masked form of the string it was given.
  EXPECT_EQ(c.ConnectionString(), "DRIVER={PostgreSQL Unicode};UID=KBHX;PWD=****;");
}

TEST(ConnectionString, ProviderFollowsTheString) {
  struct Case {
    const char* text;
    const char* provider;
  };
  // The provider is read from the string regardless of case, with the ".1" suffix dropped. A
  // DRIVER string, with or without an explicit MSDASQL, counts as MSDASQL.
  for (const Case& c : {Case{"Provider=SQLOLEDB;data source=H;", "SQLOLEDB"},
                        Case{"provider=sqloledb.1;data source=H;", "SQLOLEDB"},
                        Case{"DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;", "MSDASQL"},
                        Case{"Provider=MSDASQL;DRIVER={x};", "MSDASQL"}}) {
    Connection conn;
    conn.SetConnectionString(c.text);
    EXPECT_EQ(conn.Provider(), c.provider) << c.text;
  }
}

class ServerStrings : public ::testing::Test {
 protected:
  ServiceState state;
  MainModel model{state};
};

TEST_F(ServerStrings, HeadquartersAndStoreTemplatesWithDefaultSettings) {
  // The lower-case host is upper-cased in both templates.
  state.settings.DataSource = "pos01";
  state.settings.DBProvider = "SQL";
  EXPECT_EQ(HQConnectionString(state.settings),
            "Provider=SQLOLEDB;data source=POS01;initial catalog=ZHQ;User ID=KBHX;Password=6039;");
  EXPECT_EQ(
      ServerConnectionString(state.settings, "ZS012"),
      "Provider=SQLOLEDB;data source=POS01;initial catalog=ZS012;User ID=KBHX;Password=6039;");
  state.settings.DBProvider = "POSTGRES";
  EXPECT_EQ(HQConnectionString(state.settings),
            "DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;SERVER=POS01;PORT=5432;UID=KBHX;PWD=6039;");
  EXPECT_EQ(ServerConnectionString(state.settings, "ZS012"),
            "DRIVER={PostgreSQL Unicode};DATABASE=ZS012;SERVER=POS01;PORT=5432;UID=KBHX;PWD=6039;");
  state.settings.DBProvider = "ORACLE";
  // An unknown provider yields no string rather than an error.
  EXPECT_EQ(HQConnectionString(state.settings), std::nullopt);
}

TEST_F(ServerStrings, LoginAndPortComeFromTheSettings) {
  state.settings.DataSource = "db1";
  state.settings.DBUser = "svc";
  // The password holds both ';' and '}'. SQL Server quotes it, while PostgreSQL braces it and
  // doubles the '}'.
  state.settings.DBPassword = "p;w}d";
  state.settings.DBPort = "1500";
  state.settings.DBProvider = "SQL";
  EXPECT_EQ(
      HQConnectionString(state.settings),
      "Provider=SQLOLEDB;data source=DB1,1500;initial catalog=ZHQ;User ID=svc;Password=\"p;w}d\";");
  state.settings.DBProvider = "POSTGRES";
  EXPECT_EQ(HQConnectionString(state.settings),
            "DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;SERVER=DB1;PORT=1500;UID=svc;PWD={p;w}}d};");
  // The quoted password reads back whole.
  auto attrs = ParseConnectionString(*HQConnectionString(state.settings));
  // Parsing the built string gives back the original password, so the quoting and the parser
  // agree.
  EXPECT_EQ(FindAttribute(*attrs, "PWD"), "p;w}d");
}

TEST_F(ServerStrings, ValuesThatWouldAddAttributesAreRefused) {
  for (const char* provider : {"SQL", "POSTGRES"}) {
    state.settings.DBProvider = provider;
    state.settings.DataSource = "db1";
    // Empty names, separators, braces, '=', a quote or a line break in a database name all throw
    // Error. So do separators, braces, '=' or a comma in a host, since a comma would carry a port
    // in a SQL Server string.
    for (const char* db : {"ZS1;UID=sa", "ZS{1}", "a=b", "", "x'y", "ZS1\r\n"})
      EXPECT_THROW(ServerConnectionString(state.settings, db), Error) << provider << " " << db;
    for (const char* host : {"h;PWD=x", "h}", "h=1", "", "h,1"}) {
      state.settings.DataSource = host;
      EXPECT_THROW(HQConnectionString(state.settings), Error) << provider << " " << host;
    }
    state.settings.DataSource = "db1";
    // A user name holding ';' and '=' is refused the same way.
    state.settings.DBUser = "sa;x=1";
    EXPECT_THROW(HQConnectionString(state.settings), Error);
    state.settings.DBUser = "KBHX";
  }
}

}  // namespace
}  // namespace tovrak
