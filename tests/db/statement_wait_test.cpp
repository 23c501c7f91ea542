// Statements that wait for a lock another program holds: the window's
// events run meanwhile, the time limit ends the wait with the server's
// error, events cannot use the waiting connection, and an end request
// thrown out of the events cancels the statement.
#include <gtest/gtest.h>

#include <functional>

#include "db/same_database.h"
#include "db_test_env.h"

namespace tovrak::test {
namespace {

// Lets the test act where the connection lets window events run.
class HookedUi : public RecordingUi {
 public:
  void ProcessEvents() override {
    RecordingUi::ProcessEvents();
    // A copy runs: the hook may clear itself.
    if (const std::function<void()> hook = onEvents) hook();
  }
  std::function<void()> onEvents;
};

// What a fake end request throws out of the events.
struct EndRequested {};

class StatementWaitTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    table = Unique("lockwait");
    holder = Open(Backend::Libpq);
    holder->Execute("CREATE TABLE " + table + " (id integer, name varchar(10))");
    SetUi(&hooked);
  }
  void TearDown() override {
    SetUi(&ui);
    hooked.onEvents = nullptr;
    holder->RollbackQuietly();
    holder->Execute("DROP TABLE IF EXISTS " + table);
    DbTest::TearDown();
  }
  // The other program takes the whole table until Release.
  void Lock() {
    holder->BeginTrans();
    holder->Execute("LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE");
  }
  void Release() { holder->RollbackQuietly(); }
  // A connection whose statements may run `seconds` each.
  std::unique_ptr<Connection> OpenWithLimit(Backend backend, int seconds) {
    auto conn = std::make_unique<Connection>();
    conn->CommandTimeout = seconds;
    conn->SetConnectionString(TestConnString(backend));
    conn->Open();
    return conn;
  }
  long Rows(Connection& conn) {
    return std::stol(conn.Execute("SELECT count(*) FROM " + table).Text(0));
  }
  std::string Insert(int id) {
    return "INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", 'x')";
  }

  HookedUi hooked;
  std::unique_ptr<Connection> holder;
  std::string table;
};

// The limit only keeps a broken wait from hanging the test: the events
// release the lock long before it.
TEST_F(StatementWaitTest, EventsRunWhileAStatementOrABulkLoadWaitsAndTheWaitEndsWhenTheLockGoes) {
  auto conn = OpenWithLimit(Backend::Libpq, 20);
  const struct {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"statement", [&] { conn->Execute(Insert(1)); }},
      {"bulk load",
       [&] {
         conn->BulkLoad(table, {"id", "name"}, {{"2", "y"}, {"3", "z"}});
       }},
      {"statement in a transaction",
       [&] {
         conn->BeginTrans();
         conn->Execute(Insert(4));
         conn->CommitTrans();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lock();
    int calls = 0;
    hooked.onEvents = [&] {
      ++calls;
      hooked.onEvents = nullptr;
      Release();
    };
    EXPECT_NO_THROW(c.run());
    EXPECT_GT(calls, 0) << "the wait let no events run";
  }
  EXPECT_EQ(Rows(*conn), 4);
}

TEST_F(StatementWaitTest, TheTimeLimitEndsALockWaitWithTheServersErrorOnBothBackends) {
  for (Backend backend : {Backend::Libpq, Backend::Odbc}) {
    SCOPED_TRACE(backend == Backend::Libpq ? "libpq" : "odbc");
    auto conn = OpenWithLimit(backend, 1);
    Lock();
    conn->BeginTrans();
    try {
      conn->Execute(Insert(1));
      ADD_FAILURE() << "the statement was not cut off";
    } catch (const Error& e) {
      EXPECT_TRUE(IsStatementTimeout(e.info())) << e.what();
      EXPECT_NE(std::string(e.what()).find("statement timeout"), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(conn->RollbackTrans());
    Release();
    conn->Execute(Insert(2));  // the connection goes on
    EXPECT_EQ(Rows(*conn), 1);
    conn->Execute("DELETE FROM " + table);
  }
}

TEST_F(StatementWaitTest, EventsCannotUseTheWaitingConnectionAndAnEndRequestCancelsTheStatement) {
  auto conn = OpenWithLimit(Backend::Libpq, 20);
  Lock();
  std::vector<long> refused;
  hooked.onEvents = [&] {
    hooked.onEvents = nullptr;
    const std::function<void()> uses[] = {[&] { conn->Execute("SELECT 1"); },
                                          [&] { conn->BeginTrans(); }, [&] { conn->Close(); }};
    for (const auto& use : uses) {
      try {
        use();
        refused.push_back(0);
      } catch (const Error& e) {
        refused.push_back(e.number());
      }
    }
    throw EndRequested{};
  };
  EXPECT_THROW(conn->Execute(Insert(1)), EndRequested);
  EXPECT_EQ(refused, (std::vector<long>{3711, 3711, 3711}));
  Release();
  ASSERT_EQ(conn->State(), adStateOpen);
  EXPECT_EQ(Rows(*conn), 0) << "the abandoned insert ran after all";
}

// A batch waits like one statement: events run, and an end request
// cancels what the server was doing and leaves the connection usable.
TEST_F(StatementWaitTest, AnEndRequestDuringABatchCancelsItAndTheConnectionGoesOn) {
  auto conn = OpenWithLimit(Backend::Libpq, 20);
  Lock();
  int events = 0;
  hooked.onEvents = [&] {
    if (++events == 2) throw EndRequested{};
  };
  conn->BeginTrans();
  EXPECT_THROW(conn->ExecuteBatch({"SELECT 1", Insert(1), Insert(2)}), EndRequested);
  EXPECT_EQ(events, 2);
  hooked.onEvents = nullptr;
  conn->RollbackTrans();
  Release();
  ASSERT_EQ(conn->State(), adStateOpen);
  auto out = conn->ExecuteBatch({Insert(3)});
  EXPECT_FALSE(out[0].error) << out[0].error->description;
  EXPECT_EQ(Rows(*conn), 1);
  conn->Execute("DELETE FROM " + table);
}

TEST_F(DbTest, SameDatabaseComparesServerAndDatabaseAsTheServerNamesThem) {
  auto libpq = Open(Backend::Libpq);
  auto odbc = Open(Backend::Odbc);
  auto other = std::make_unique<Connection>();
  other->SetConnectionString(TestConnString(Backend::Libpq, "ZS001"));
  other->Open();
  EXPECT_TRUE(SameDatabase(*libpq, *odbc));
  EXPECT_FALSE(SameDatabase(*libpq, *other));
  other->Close();
  EXPECT_FALSE(SameDatabase(*libpq, *other)) << "a closed connection cannot tell";
}

}  // namespace
}  // namespace tovrak::test
