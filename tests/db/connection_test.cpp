// The connection layer against the real server, through libpq and through
// ODBC: reading rows, server errors, transactions and savepoints, and the
// bulk load.
#include <gtest/gtest.h>

#include <exception>
#include <functional>

#include "db/connection_string.h"
#include "db/guarded.h"
#include "db/session_mark.h"
#include "db_test_env.h"

namespace tovrak::test {
namespace {

class ConnectionTest : public BothBackends {
 protected:
  void SetUp() override {
    BothBackends::SetUp();
    conn = Open(GetParam());
    ASSERT_EQ(conn->State(), adStateOpen);
    conn->Execute(
        "CREATE TEMP TABLE t (id integer PRIMARY KEY, name varchar(20), amt numeric(15,4), "
        "opdate date, filedate timestamp)");
  }
  long Count(const std::string& where = "") {
    Recordset rs = conn->Execute("SELECT count(*) AS n FROM t " + where);
    return std::stol(rs.Text("N"));
  }
  std::unique_ptr<Connection> conn;
};

TEST_P(ConnectionTest, ReadsFieldsByNameOrPositionWithTypesAndNulls) {
  EXPECT_EQ(conn->Provider(), "MSDASQL");
  long affected = 0;
  conn->Execute(
      "INSERT INTO t VALUES (1, '台北門市', 12.5, '2024-01-05', '2024-01-05 13:45:07'), "
      "(2, NULL, NULL, NULL, NULL)",
      &affected);
  EXPECT_EQ(affected, 2);
  Recordset rs =
      conn->Execute("SELECT id, Name, amt, opdate, filedate FROM t ORDER BY id", &affected);
  EXPECT_EQ(affected, -1);
  ASSERT_EQ(rs.FieldCount(), 5);
  EXPECT_EQ(rs.FieldAt(3).type, adDBDate);
  EXPECT_EQ(rs.FieldAt(4).type, adDBTimeStamp);
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.Text("ID"), "1");
  EXPECT_EQ(rs.Text("name"), "台北門市");
  EXPECT_EQ(rs.Text(2), "12.5");
  EXPECT_EQ(rs.Text("OpDate"), "2024/01/05");
  EXPECT_EQ(rs.Text("FILEDATE"), "2024/01/05 13:45:07");
  EXPECT_THROW(rs.Value("nosuch"), Error);
  rs.MoveNext();
  ASSERT_FALSE(rs.Eof());
  for (int c = 1; c < 5; ++c) EXPECT_EQ(rs.Value(c), std::nullopt) << c;
  rs.MoveNext();
  EXPECT_TRUE(rs.Eof());
  EXPECT_THROW(rs.Value(0), Error);

  conn->Execute("UPDATE t SET name = 'x' WHERE id = 99", &affected);
  EXPECT_EQ(affected, 0);
}

// Every session names the process that opened it (a standby finds a silent
// holder's sessions by it), on either road; a holder lent by a test counts.
TEST_P(ConnectionTest, EverySessionCarriesTheProcessesMark) {
  const std::string ownName =
      "select application_name from pg_stat_activity where pid = pg_backend_pid()";
  EXPECT_EQ(conn->Execute(ownName).Text(0), SessionMark(CurrentHolderName()));
  EXPECT_TRUE(CurrentHolderName().find(':') != std::string::npos) << CurrentHolderName();
  HolderNameOverride as("another:1:0badcafe");
  auto other = Open(GetParam());
  EXPECT_EQ(other->Execute(ownName).Text(0), "Tovrak another:1:0badcafe");
}

TEST_P(ConnectionTest, ServerErrorsCarryTheSqlStateAndMessage) {
  try {
    conn->Execute("SELECT * FROM no_such_table");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(e.number(), 0);
    EXPECT_NE(std::string(e.what()).find("42P01"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos) << e.what();
  }
  conn->Close();
  EXPECT_EQ(conn->State(), adStateClosed);
  try {
    conn->Execute("SELECT 1");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 3709);
  }
}

TEST_P(ConnectionTest, RollbackUndoesAndSavepointsKeepEarlierWork) {
  conn->BeginTrans();
  conn->Execute("INSERT INTO t (id) VALUES (1)");
  conn->Savepoint("sp1");
  conn->Execute("INSERT INTO t (id) VALUES (2)");
  EXPECT_THROW(conn->Execute("INSERT INTO t (id) VALUES (1)"), Error);  // duplicate key
  conn->RollbackToSavepoint("sp1");
  conn->Execute("INSERT INTO t (id) VALUES (3)");
  conn->CommitTrans();
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Count("WHERE id IN (1, 3)"), 2);

  // A failed import rolled back leaves nothing of itself.
  conn->BeginTrans();
  conn->Execute("DELETE FROM t");
  conn->Execute("INSERT INTO t (id) VALUES (10)");
  EXPECT_THROW(conn->Execute("INSERT INTO t (id) VALUES ('x')"), Error);
  conn->RollbackTrans();
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Count("WHERE id = 10"), 0);
}

TEST_P(ConnectionTest, SavepointsTravelWithTheNextStatementAndStillGuardIt) {
  conn->BeginTrans();
  conn->Savepoint("sp1");
  // On libpq neither the BEGIN nor the savepoint costs a round trip of its
  // own; they go ahead of the statement in its round trip, yet each as a
  // text of its own, so the server shows the statement alone.
  const std::string query = "SELECT query FROM pg_stat_activity WHERE pid = pg_backend_pid()";
  const std::string seen = conn->Execute(query).Text(0);
  if (GetParam() == Backend::Libpq) {
    EXPECT_EQ(seen, query);
  }
  conn->ReleaseSavepoint("sp1");

  // Set and refused in the same round trip: the rollback still finds it.
  conn->Execute("INSERT INTO t (id) VALUES (1)");
  conn->Savepoint("sp2");
  EXPECT_THROW(conn->Execute("INSERT INTO t (id) VALUES (1)"), Error);
  conn->RollbackToSavepoint("sp2");
  // Set and rolled back before any statement; released just before the commit.
  conn->Savepoint("sp3");
  conn->RollbackToSavepoint("sp3");
  conn->Savepoint("sp4");
  conn->Execute("INSERT INTO t (id) VALUES (2)");
  conn->ReleaseSavepoint("sp4");
  conn->CommitTrans();
  EXPECT_EQ(Count(), 2);

  // Nothing pending survives the transaction: the next one starts clean.
  conn->BeginTrans();
  conn->Savepoint("sp5");
  conn->RollbackTrans();
  conn->Execute("INSERT INTO t (id) VALUES (3)");
  EXPECT_EQ(Count(), 3);
}

std::string InsertId(int id) { return "INSERT INTO t (id) VALUES (" + std::to_string(id) + ")"; }

// A statement the server cannot parse is refused alone: the savepoint set
// just before it is there to roll back to, whether the statement is the
// transaction's first (its BEGIN still waiting) or a later one. Through
// psqlODBC it is not: the driver sends a savepoint of its own in one text
// with each statement and, when that text cannot be parsed, rolls back the
// whole transaction.
TEST_P(ConnectionTest, AStatementThatCannotBeParsedLeavesItsSavepoint) {
  if (GetParam() != Backend::Libpq) GTEST_SKIP() << "psqlODBC ends the transaction";
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first statement" : "later statement");
    conn->Execute("DELETE FROM t");
    conn->BeginTrans();
    if (!first) conn->Execute(InsertId(1));
    conn->Savepoint("sp");
    EXPECT_THROW(conn->Execute("INSERT INTO t (id) VALUS (2)"), Error);
    conn->RollbackToSavepoint("sp");
    conn->Savepoint("sp");
    EXPECT_THROW(conn->Execute("SELECT count(*) FROM order"), Error);  // a keyword as a name
    conn->RollbackToSavepoint("sp");
    conn->Execute(InsertId(3));
    conn->CommitTrans();
    EXPECT_EQ(Count(), first ? 1 : 2);
  }
}

// A batch answers per statement as Execute would: inside a transaction the
// first refusal ends it; outside one every statement stands alone.
TEST_P(ConnectionTest, BatchOutcomesFollowTheirStatementsInsideAndOutsideATransaction) {
  conn->BeginTrans();
  conn->Savepoint("before");  // pending savepoint commands go first
  auto in = conn->ExecuteBatch({InsertId(1), "SELECT count(*) FROM t", InsertId(1), InsertId(2)});
  ASSERT_EQ(in.size(), 4u);
  EXPECT_FALSE(in[0].error || in[0].skipped);
  EXPECT_EQ(in[0].rowsAffected, 1);
  EXPECT_EQ(in[1].rows.Text(0), "1");
  EXPECT_EQ(in[1].rowsAffected, -1);
  ASSERT_TRUE(in[2].error);
  EXPECT_NE(in[2].error->description.find("23505"), std::string::npos) << in[2].error->description;
  EXPECT_TRUE(in[3].skipped);
  EXPECT_EQ(FirstFailure(in), 2u);
  conn->RollbackToSavepoint("before");
  conn->Execute(InsertId(7));
  conn->CommitTrans();
  EXPECT_EQ(Count(), 1);

  auto out =
      conn->ExecuteBatch({InsertId(10), InsertId(10), InsertId(11), "SELECT count(*) FROM t"});
  EXPECT_FALSE(out[0].error);
  EXPECT_TRUE(out[1].error);
  EXPECT_FALSE(out[2].error || out[2].skipped);
  EXPECT_EQ(out[3].rows.Text(0), "3");
  EXPECT_EQ(Count(), 3);
}

// Each group in its savepoint: the refused group is undone alone, those
// after it are not run, and the transaction goes on.
TEST_P(ConnectionTest, GuardedBatchUndoesTheRefusedGroupAndStopsThere) {
  conn->BeginTrans();
  conn->Execute(InsertId(1));
  auto out = conn->ExecuteGuardedBatch(
      {InsertId(2), "SELECT 2", InsertId(3), InsertId(1), InsertId(4), "SELECT 4"}, 2, "g");
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[1].rows.Text(0), "2");
  EXPECT_FALSE(out[2].error || out[2].skipped);
  EXPECT_TRUE(out[3].error);
  EXPECT_TRUE(out[4].skipped && out[5].skipped);
  EXPECT_EQ(FirstFailure(out), 3u);
  conn->Execute(InsertId(5));
  conn->CommitTrans();
  EXPECT_EQ(Count(), 3);  // 1, 2 and 5: the group of 3 went with its refusal
  EXPECT_EQ(Count("WHERE id = 3"), 0);
}

// More statements than fit in one socket buffer either way.
TEST_P(ConnectionTest, ALargeBatchNamesItsOneRefusedStatement) {
  std::vector<std::string> sqls;
  const std::string pad(200, 'x');
  for (int i = 1; i <= 4000; ++i)
    sqls.push_back("INSERT INTO t (id, name) VALUES (" + std::to_string(i) + ", '" +
                   pad.substr(0, 20) + "') RETURNING id, '" + pad + "' AS pad");
  sqls[3210] = InsertId(17);  // a duplicate
  conn->BeginTrans();
  auto out = conn->ExecuteBatch(sqls);
  EXPECT_EQ(FirstFailure(out), 3210u);
  EXPECT_EQ(out[3209].rows.Text(0), "3210");
  EXPECT_TRUE(out[3999].skipped);
  conn->RollbackTrans();
  EXPECT_EQ(Count(), 0);
}

std::vector<BulkRow> Rows(int n) {
  std::vector<BulkRow> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back(
        {std::to_string(i), "r" + std::to_string(i), std::nullopt, std::nullopt, std::nullopt});
  return rows;
}

// One text of several statements (how SQL Server batches are sent): its
// rows are those of the statement that returns rows, past the counts of the
// statements ahead of it; without rows, the last statement's count; a
// statement refused anywhere in it, after the rows too, fails the call.
TEST_P(ConnectionTest, ATextOfStatementsGivesItsRowsPastTheCountsAndFailsOnAnyRefusal) {
  conn->Execute(InsertId(1));
  struct Case {
    const char* sql;
    const char* rows;  // the first value of the rows, nullptr for none
    long affected;
  };
  const Case cases[] = {
      {"UPDATE t SET name = 'a' WHERE id = 1; INSERT INTO t (id) VALUES (2), (3); "
       "SELECT count(*) FROM t",
       "3", -1},
      // a first statement that changes no row ends its result with no data
      {"UPDATE t SET name = 'b' WHERE id = 99; SELECT name FROM t WHERE id = 1", "a", -1},
      {"INSERT INTO t (id) VALUES (4), (5); UPDATE t SET name = 'c' WHERE id = 4", nullptr, 1},
      {"UPDATE t SET name = 'd' WHERE id > 1; DELETE FROM t WHERE id = 99", nullptr, 0},
  };
  for (const Case& c : cases) {
    long affected = 7;
    Recordset rs = conn->Execute(c.sql, &affected);
    EXPECT_EQ(affected, c.affected) << c.sql;
    EXPECT_EQ(rs.FieldCount(), c.rows ? 1 : 0) << c.sql;
    if (c.rows) {
      EXPECT_EQ(rs.Eof() ? "(no rows)" : rs.Text(0), c.rows) << c.sql;
    }
  }
  for (const char* refused : {"SELECT count(*) FROM t; INSERT INTO t (id) VALUES (1)",
                              "UPDATE t SET name = 'e' WHERE id = 1; INSERT INTO t (id) VALUES "
                              "(1); SELECT count(*) FROM t"}) {
    try {
      conn->Execute(refused);
      ADD_FAILURE() << refused << ": no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("23505"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Count(), 5);  // the connection goes on
}

// Through ODBC a batch inside a transaction reaches the server as one text,
// and still does after a batch that had to be run again statement by
// statement because one of them was refused.
TEST_P(ConnectionTest, OnOdbcABatchInATransactionGoesAsOneText) {
  if (GetParam() != Backend::Odbc) GTEST_SKIP() << "libpq sends a pipeline";
  conn->BeginTrans();
  const std::string ask = "SELECT current_query()";
  auto refused = conn->ExecuteBatch({InsertId(1), InsertId(1), ask});
  EXPECT_EQ(FirstFailure(refused), 1u);
  conn->RollbackTrans();
  conn->BeginTrans();
  auto out = conn->ExecuteBatch({InsertId(2), ask, "DELETE FROM t WHERE id = 99"});
  ASSERT_EQ(FirstFailure(out), out.size());
  EXPECT_NE(out[1].rows.Text(0).find(InsertId(2)), std::string::npos) << out[1].rows.Text(0);
  EXPECT_EQ(out[0].rowsAffected, 1);
  EXPECT_EQ(out[2].rowsAffected, 0);
  conn->CommitTrans();
  EXPECT_EQ(Count(), 1);
}

// A transaction holds whatever comes first in it: one statement, a batch,
// a bulk load; one that sends nothing commits and rolls back quietly.
TEST_P(ConnectionTest, ATransactionHoldsItsFirstStatementsWhateverTheyAre) {
  const std::vector<std::function<void()>> firsts = {
      [&] { conn->Execute(InsertId(1)); },
      [&] {
        conn->ExecuteBatch({InsertId(1), InsertId(2)});
      },
      [&] {
        conn->BulkLoad("t", {"id", "name", "amt", "opdate", "filedate"}, Rows(2));
      },
  };
  for (size_t i = 0; i < firsts.size(); ++i) {
    conn->BeginTrans();
    firsts[i]();
    conn->RollbackTrans();
    EXPECT_EQ(Count(), 0) << "case " << i;
  }
  // A first statement the server cannot even parse still leaves a failed
  // transaction behind, not statements that commit on their own.
  conn->BeginTrans();
  EXPECT_THROW(conn->Execute("INSERT INTO t (id) VALUS (1)"), Error);
  try {
    conn->Execute(InsertId(2));  // refused on libpq; psqlODBC goes on after a refusal
  } catch (const Error&) {
  }
  conn->RollbackTrans();
  EXPECT_EQ(Count(), 0);

  conn->BeginTrans();
  conn->CommitTrans();
  conn->BeginTrans();
  conn->RollbackTrans();
  conn->BeginTrans();
  conn->ExecuteBatch({InsertId(3)});
  conn->CommitTrans();
  EXPECT_EQ(Count(), 1);
}

TEST_P(ConnectionTest, BulkLoadKeepsEveryCharacterAndNull) {
  std::vector<BulkRow> rows = Rows(1200);  // more than one INSERT batch
  rows[0] = {"1", "tab\there", "7.25", "2024-01-05", "2024-01-05 13:45:07"};
  rows[1] = {"2", "line\r\nbreak\\", std::nullopt, std::nullopt, std::nullopt};
  rows[2] = {"3", "O'Neil 台北", "0", std::nullopt, std::nullopt};
  EXPECT_EQ(conn->BulkLoad("t", {"id", "name", "amt", "opdate", "filedate"}, rows), 1200u);
  EXPECT_EQ(Count(), 1200);
  Recordset rs =
      conn->Execute("SELECT name, amt, opdate, filedate FROM t WHERE id <= 3 ORDER BY id");
  EXPECT_EQ(rs.Text(0), "tab\there");
  EXPECT_EQ(rs.Text(1), "7.25");
  EXPECT_EQ(rs.Text(3), "2024/01/05 13:45:07");
  rs.MoveNext();
  EXPECT_EQ(rs.Text(0), "line\r\nbreak\\");
  EXPECT_EQ(rs.Value(1), std::nullopt);
  rs.MoveNext();
  EXPECT_EQ(rs.Text(0), "O'Neil 台北");
}

TEST_P(ConnectionTest, BulkLoadNamesTheRefusedRowAndLeavesNothing) {
  for (size_t bad : {4u, 777u}) {
    std::vector<BulkRow> rows = Rows(800);
    rows[bad - 1][2] = "not a number";
    try {
      conn->BulkLoad("t", {"id", "name", "amt", "opdate", "filedate"}, rows);
      FAIL() << "no error";
    } catch (const BulkLoadError& e) {
      EXPECT_EQ(e.row(), bad) << e.what();
      EXPECT_NE(std::string(e.what()).find("22P02"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(conn->InTransaction());
  }

  // Inside the caller's transaction: only the load is undone.
  conn->BeginTrans();
  conn->Execute("INSERT INTO t (id) VALUES (5000)");
  std::vector<BulkRow> rows = Rows(3);
  rows[1][0] = "5000";  // duplicate key
  try {
    conn->BulkLoad("t", {"id", "name", "amt", "opdate", "filedate"}, rows);
    FAIL() << "no error";
  } catch (const BulkLoadError& e) {
    EXPECT_EQ(e.row(), 2u) << e.what();
  }
  conn->Execute("INSERT INTO t (id) VALUES (5001)");
  conn->CommitTrans();
  EXPECT_EQ(Count(), 2);

  EXPECT_THROW(conn->BulkLoad("t;drop table t", {"id"}, Rows(1)), BulkLoadError);
  EXPECT_THROW(conn->BulkLoad("t", {"id) --"}, Rows(1)), BulkLoadError);
}

TEST_P(ConnectionTest, WrongPasswordNeverShowsThePassword) {
  Connection bad;
  bad.SetConnectionString(TestConnString(GetParam(), "ZHQ", "Wr0ngSecret"));
  try {
    bad.Open();
    FAIL() << "opened with a wrong password";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).find("Wr0ngSecret"), std::string::npos) << e.what();
  }
  EXPECT_EQ(bad.State(), adStateClosed);
  EXPECT_EQ(bad.ConnectionString().find("Wr0ngSecret"), std::string::npos);
}

// The service's password is 6039: a name or number that merely contains it
// is no password, in a statement's error or in a connection's.
TEST_P(ConnectionTest, NumbersThatContainThePasswordAreShownAsTheyAre) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    const char* shown;
  };
  const Case cases[] = {
      {"statement", [&] { conn->Execute("SELECT * FROM order_6039"); }, "order_6039"},
      {"connection",
       [&] {
         Connection store;
         store.SetConnectionString(TestConnString(GetParam(), "ZS6039"));
         store.Open();
       },
       "ZS6039"},
  };
  for (const Case& c : cases) {
    try {
      c.fail();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.shown), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

TEST(ConnectionErrorScrub, MasksThePasswordWhereItStandsAsAValue) {
  EXPECT_EQ(ScrubSecret("bad attribute \"PWD=6039\" (6039) at port 16039 of ZS6039", "6039"),
            "bad attribute \"PWD=****\" (****) at port 16039 of ZS6039");
}

// An aborted transaction answers COMMIT with ROLLBACK and no error: that
// commit stored nothing and must fail like any other.
TEST_P(ConnectionTest, CommitThatRolledBackFails) {
  if (GetParam() == Backend::Odbc) {
    // psqlODBC undoes a failed statement alone unless told to leave the
    // transaction to the server (rollback level 0): then it is aborted too.
    conn->Close();
    conn->SetConnectionString(TestConnString(Backend::Odbc) + "Protocol=7.4-0;");
    conn->Open();
    conn->Execute("CREATE TEMP TABLE t (id integer PRIMARY KEY)");
  }
  conn->BeginTrans();
  conn->Execute("INSERT INTO t (id) VALUES (1)");
  EXPECT_THROW(conn->Execute("INSERT INTO t (id) VALUES ('x')"), Error);
  EXPECT_THROW(conn->CommitTrans(), Error);
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(Count(), 0);
  conn->BeginTrans();  // the connection goes on as before
  conn->Execute("INSERT INTO t (id) VALUES (2)");
  conn->CommitTrans();
  EXPECT_EQ(Count(), 1);
}

// A refused statement in the guard is undone alone and the transaction goes
// on; outside a transaction the statement simply runs.
TEST_P(ConnectionTest, TheGuardUndoesARefusedStatementAlone) {
  conn->BeginTrans();
  conn->Execute("INSERT INTO t (id) VALUES (1)");
  EXPECT_FALSE(
      TryGuarded(*conn, "sp_dup", [&] { conn->Execute("INSERT INTO t (id) VALUES (1)"); }));
  EXPECT_TRUE(TryGuarded(*conn, "sp_new", [&] { conn->Execute("INSERT INTO t (id) VALUES (2)"); }));
  conn->CommitTrans();
  EXPECT_EQ(Count(), 2);
  EXPECT_THROW(RunGuarded(*conn, "sp", [&] { conn->Execute("INSERT INTO t (id) VALUES (2)"); }),
               Error);
  EXPECT_TRUE(TryGuarded(*conn, "sp", [&] { conn->Execute("INSERT INTO t (id) VALUES (3)"); }));
  EXPECT_EQ(Count(), 3);
}

// When the rollback to the savepoint fails as well (here: `work` has
// released it already), the caller chooses whose error counts.
TEST_P(ConnectionTest, TheGuardSaysWhoseErrorCountsWhenTheRollbackFails) {
  const auto releaseAndFail = [&] {
    conn->ReleaseSavepoint("sp");
    conn->Execute("SELECT 1");  // sends a release that waits for a statement
    throw Error(7, "work failed");
  };
  conn->BeginTrans();
  const std::exception_ptr kept =
      RunInSavepoint(*conn, "sp", releaseAndFail, IfRollbackFails::WorkErrorCounts);
  ASSERT_TRUE(kept);
  try {
    std::rethrow_exception(kept);
  } catch (const Error& e) {
    EXPECT_EQ(e.info().description, "work failed");
  }
  conn->RollbackTrans();

  conn->BeginTrans();
  try {
    RunInSavepoint(*conn, "sp", releaseAndFail, IfRollbackFails::RollbackErrorCounts);
    ADD_FAILURE() << "the failed rollback was not thrown";
  } catch (const Error& e) {
    EXPECT_NE(e.info().description, "work failed");
    EXPECT_NE(e.info().description.find("sp"), std::string::npos) << e.info().description;
  }
  conn->RollbackQuietly();
}

INSTANTIATE_TEST_SUITE_P(Db, ConnectionTest, ::testing::Values(Backend::Libpq, Backend::Odbc),
                         BackendName);

}  // namespace
}  // namespace tovrak::test
