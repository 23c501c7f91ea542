// Literals set apart as parameters (db/literal_parameters.h): which ones,
// with which types, and that on the real server a statement sent prepared
// stores and refuses exactly what its literal text does.
#include <gtest/gtest.h>

#include "db/literal_parameters.h"
#include "db/plain_road.h"
#include "db_test_env.h"

namespace tovrak::test {
namespace {

struct ScanCase {
  const char* sql;
  const char* text;  // nullptr: nothing set apart
  std::vector<std::string> values;
  std::vector<unsigned> types;
};

TEST(LiteralParameters, OnlyValuesAndColumnComparisonsAreSetApart) {
  const ScanCase cases[] = {
      {"INSERT INTO \"po_i\" ( \"a\",\"b\",\"c\",\"d\" )  Values ( 'x',-5,NULL,+1.50 ) ",
       "INSERT INTO \"po_i\" ( \"a\",\"b\",\"c\",\"d\" )  Values ( $1,$2,NULL,$3 ) ",
       {"x", "-5", "+1.50"},
       {0, 23, 1700}},
      {"Delete from PO_I  Where OrderNO = 'A''1'",
       "Delete from PO_I  Where OrderNO = $1",
       {"A'1"},
       {0}},
      {"update t set a = '台北' where b = 2147483648 and c = -2147483648 or d = "
       "99999999999999999999",
       "update t set a = $1 where b = $2 and c = -2147483648 or d = $3",
       {"台北", "2147483648", "99999999999999999999"},
       {0, 20, 1700}},
      {"INSERT INTO t (a, b) VALUES (now(), .5)",
       "INSERT INTO t (a, b) VALUES (now(), $1)",
       {".5"},
       {1700}},
      {"delete from t where (a = 'x') and b <> 'y' and c like 'z%'",
       "delete from t where (a = $1) and b <> 'y' and c like 'z%'",
       {"x"},
       {0}},
      // A query keeps its literals: prepared, it would fail once a column
      // is added to a table it reads with "*".
      {"Select * from PO_H  Where orderno = 'x'", nullptr, {}, {}},
      {"UPDATE t SET a = 'x' RETURNING a", nullptr, {}, {}},
      // Left where they stand: a literal whose type the server would take
      // from somewhere else than a column, and texts this scanner is not
      // sure of.
      {"select 'x' from t", nullptr, {}, {}},
      {"delete from t where a = 'x' || 'y'", nullptr, {}, {}},
      {"delete from t where a = 'x'::date", nullptr, {}, {}},
      {"INSERT INTO t (a) VALUES ('a'), ('b')", nullptr, {}, {}},
      {"INSERT INTO t SELECT * FROM (VALUES ('a')) v", nullptr, {}, {}},
      {"INSERT INTO t (a) VALUES (E'x')", nullptr, {}, {}},
      {"INSERT INTO t (a) VALUES ('a\\')", nullptr, {}, {}},
      {"INSERT INTO t (a) VALUES (1e5)", nullptr, {}, {}},
      {"delete from t where a = 'x' -- note", nullptr, {}, {}},
      {"delete from t where a = 'x'; select 1", nullptr, {}, {}},
      {"delete from t where a = $$x$$", nullptr, {}, {}},
      {"delete from t where a = 'x'\n'y'", nullptr, {}, {}},
  };
  for (const ScanCase& c : cases) {
    const auto got = ParameterizeLiterals(c.sql);
    if (!c.text) {
      EXPECT_FALSE(got) << c.sql << " -> " << got->text;
      continue;
    }
    ASSERT_TRUE(got) << c.sql;
    EXPECT_EQ(got->text, c.text) << c.sql;
    EXPECT_EQ(got->values, c.values) << c.sql;
    EXPECT_EQ(got->types, c.types) << c.sql;
  }
}

// One value given to one column, as a row statement of a store's file
// would give it.
struct ValueCase {
  const char* column;
  const char* literal;
};

const ValueCase kValues[] = {
    {"i", "12.5"},
    {"i", "-7"},
    {"i", "+3"},
    {"i", ".5"},
    {"i", "2147483648"},
    {"i", "'12'"},
    {"i", "'12.5'"},
    {"i", "NULL"},
    {"b", "-9223372036854775808"},
    {"b", "9223372036854775808"},
    {"s", "40000"},
    {"n", "1.005"},
    {"n", "123456789.123"},
    {"v", "'abcdef'"},
    {"v", "12345"},
    {"v", "123456"},
    {"v", "1.50"},
    {"c", "'ab'"},
    {"d", "'2026/12/14'"},
    {"d", "'2026/13/01'"},
    {"d", "20261214"},
    {"ts", "'2026/12/14 10:00:00'"},
    {"t", "'it''s 台北'"},
    {"t", "0012"},
};

class LiteralParametersTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    conn = Open(Backend::Libpq);
    conn->Execute(
        "CREATE TEMP TABLE lp (k integer PRIMARY KEY, i integer, b bigint, s smallint, "
        "n numeric(10,2), v varchar(5), c char(3), d date, ts timestamp, t text)");
  }
  void TearDown() override {
    SetPlainRoad(false);
    DbTest::TearDown();
  }

  // What each row statement of kValues leaves, sent as a batch outside a
  // transaction: the stored value, or the server's refusal.
  std::vector<std::string> Outcomes() {
    conn->Execute("DELETE FROM lp");
    std::vector<std::string> sqls;
    for (size_t k = 0; k < std::size(kValues); ++k)
      sqls.push_back("INSERT INTO lp ( k, " + std::string(kValues[k].column) + " )  Values ( " +
                     std::to_string(k) + "," + kValues[k].literal + " ) ");
    const auto outcomes = conn->ExecuteBatch(sqls);
    std::vector<std::string> out;
    for (size_t k = 0; k < outcomes.size(); ++k) {
      if (outcomes[k].error) {
        out.push_back(outcomes[k].error->description);
        continue;
      }
      Recordset rs = conn->Execute("SELECT " + std::string(kValues[k].column) +
                                   "::text AS x FROM lp WHERE k = " + std::to_string(k));
      out.push_back(rs.Eof() ? "(no row)" : rs.Value("x").value_or("NULL"));
    }
    return out;
  }

  long PreparedOnSession() {
    return std::stol(conn->Execute("SELECT count(*) AS n FROM pg_prepared_statements").Text("n"));
  }

  std::unique_ptr<Connection> conn;
};

TEST_F(LiteralParametersTest, APreparedRowStoresAndRefusesWhatItsLiteralTextDoes) {
  SetPlainRoad(true);
  const std::vector<std::string> literal = Outcomes();
  SetPlainRoad(false);
  const std::vector<std::string> prepared = Outcomes();
  ASSERT_EQ(literal.size(), prepared.size());
  for (size_t k = 0; k < literal.size(); ++k)
    EXPECT_EQ(prepared[k], literal[k]) << kValues[k].column << " = " << kValues[k].literal;
  EXPECT_GT(PreparedOnSession(), 0) << "the row statements went unprepared";
  // Refusals and stored values both occur, so the comparison means something.
  EXPECT_NE(std::find(literal.begin(), literal.end(), "13"), literal.end());
  EXPECT_NE(std::find_if(literal.begin(), literal.end(),
                         [](const std::string& s) { return s.starts_with("[22"); }),
            literal.end());
}

TEST_F(LiteralParametersTest, ATextPreparedInARolledBackOrFailedBatchServesTheNextOnes) {
  const std::string row = "INSERT INTO lp ( k, t )  Values ( ";
  // Prepared inside a transaction that is rolled back: still there after.
  conn->BeginTrans();
  EXPECT_EQ(FirstFailure(conn->ExecuteBatch({row + "1,'a' ) ", row + "2,'b' ) "})), 2u);
  conn->RollbackTrans();
  EXPECT_EQ(FirstFailure(conn->ExecuteBatch({row + "1,'a' ) "})), 1u);
  // A text the server cannot prepare (no such table) is the statement's
  // refusal; inside a transaction what follows it is skipped; once the
  // table exists the same text serves.
  const std::string missing = "INSERT INTO lp_later ( k )  Values ( ";
  conn->BeginTrans();
  auto out = conn->ExecuteBatch({missing + "1 ) ", missing + "2 ) ", row + "3,'c' ) "});
  conn->RollbackTrans();
  ASSERT_TRUE(out[0].error);
  EXPECT_NE(out[0].error->description.find("lp_later"), std::string::npos);
  EXPECT_TRUE(out[1].skipped && out[2].skipped);
  out = conn->ExecuteBatch({missing + "1 ) ", missing + "2 ) "});  // outside: each on its own
  EXPECT_TRUE(out[0].error && out[1].error);
  EXPECT_NE(out[1].error->description.find("lp_later"), std::string::npos);
  conn->Execute("CREATE TEMP TABLE lp_later (k integer)");
  conn->BeginTrans();
  EXPECT_EQ(FirstFailure(conn->ExecuteBatch({missing + "1 ) ", missing + "2 ) "})), 2u);
  conn->CommitTrans();
  EXPECT_EQ(conn->Execute("SELECT count(*) AS n FROM lp_later").Text("n"), "2");
}

// A column changed under a prepared text (its type, by an administrator):
// at most one statement meets the change, the next is prepared anew and
// stores what its literal text would.
TEST_F(LiteralParametersTest, ATextWhoseTableChangedIsPreparedAnew) {
  const std::string row = "INSERT INTO lp ( k, v )  Values ( ";
  EXPECT_EQ(FirstFailure(conn->ExecuteBatch({row + "1,'12' ) "})), 1u);
  conn->Execute("ALTER TABLE lp ALTER COLUMN v TYPE integer USING v::integer");
  conn->ExecuteBatch({row + "2,'13' ) "});
  EXPECT_EQ(FirstFailure(conn->ExecuteBatch({row + "3,'14' ) "})), 1u);
  EXPECT_EQ(conn->Execute("SELECT v FROM lp WHERE k = 3").Text("v"), "14");
}

}  // namespace
}  // namespace tovrak::test
