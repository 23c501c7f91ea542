/*
 * Helpers and a fixture for tests that run against the PostgreSQL test server, whose port comes
 * from the environment. The helpers build connection strings for either backend and point settings
 * at the server. DbTest::SetUp fails the test when the port is missing. OpenHQ fills hq's slot and
 * sets its dialect, and CtxOf rebuilds the one held context on each call. TearDown releases the
 * context, then hq, then the program directory.
 */
#include "db_test_env.h"

#include <unistd.h>

#include <cstdlib>

#include "db/dialect.h"
#include "db/hq_connection.h"

namespace tovrak::test {

std::string TestPgPort() {
  const char* port = std::getenv("TOVRAK_TEST_PGPORT");
  return port ? port : "";
}

std::string TestConnString(Backend backend, const std::string& db, const std::string& password) {
  const std::string common = "DATABASE=" + db + ";SERVER=127.0.0.1;PORT=" + TestPgPort() +
                             ";UID=KBHX;PWD=" + password + ";";
  // Both forms share the same database, host, port and login; the ODBC form adds an explicit
  // provider and turns psqlODBC's communication and debug logs off.
  if (backend == Backend::Libpq) return "DRIVER={PostgreSQL Unicode};" + common;
  return "Provider=MSDASQL;DRIVER={PostgreSQL Unicode};" + common + "CommLog=0;Debug=0;";
}

void PointAtTestServer(Settings& settings) {
  settings.DataSource = "127.0.0.1";
  settings.DBProvider = "POSTGRES";
  settings.DBPort = TestPgPort();
}

void DbTest::SetUp() {
  ProgramDirTest::SetUp();
  // An ASSERT here fails every test of the fixture when the server was not started, rather than
  // skipping it.
  ASSERT_FALSE(TestPgPort().empty())
      << "TOVRAK_TEST_PGPORT is not set: start the test server with scripts/pg-start.sh";
}

void DbTest::TearDown() {
  // The context was built over hq, so it goes before hq's connection is released.
  ctx_.reset();
  hq.slot().reset();
  ProgramDirTest::TearDown();
}

PassContext& DbTest::CtxOf(const Settings& settings) {
  // emplace destroys the previous context first, so a reference from an earlier call no longer
  // holds.
  ctx_.emplace(settings, hq, activity);
  ctx_->stores = stores;
  return *ctx_;
}

std::unique_ptr<Connection> DbTest::Open(Backend backend) {
  auto conn = std::make_unique<Connection>();
  conn->SetConnectionString(TestConnString(backend));
  try {
    conn->Open();
  } catch (const Error& e) {
    // ADD_FAILURE marks the test failed but lets it go on, so the caller still gets the unopened
    // connection object.
    ADD_FAILURE() << "cannot open the test server: " << e.what();
  }
  return conn;
}

void DbTest::OpenHQ() {
  hq.slot() = Open(Backend::Libpq);
  SetDBType(hq.get());
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Libpq ? "Libpq" : "Odbc";
}

std::string Unique(const std::string& stem) {
  static int counter = 0;
  // The process id keeps parallel test processes apart, and the counter keeps calls within one
  // process apart: Unique("po") gives "po_<pid>_1", then "po_<pid>_2".
  return stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

}  // namespace tovrak::test
