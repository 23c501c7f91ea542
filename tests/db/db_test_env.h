// The test server: the private PostgreSQL cluster that scripts/pg-start.sh
// starts (its port in TOVRAK_TEST_PGPORT). A test that needs it fails, never
// skips, when it is not there.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/activity_log.h"
#include "base/settings.h"
#include "db/connection.h"
#include "db/headquarters.h"
#include "db/pass_context.h"
#include "support/test_env.h"

namespace tovrak::test {

enum class Backend { Libpq, Odbc };

// The port of the test server; an empty text when it is not set.
std::string TestPgPort();

// Connection strings to `db` on the test server with the service's login:
// the service's own PostgreSQL form (libpq), or an explicit ODBC string
// through psqlODBC.
std::string TestConnString(Backend backend, const std::string& db = "ZHQ",
                           const std::string& password = "6039");

// Settings that point at the test server.
void PointAtTestServer(Settings& settings);

// A program directory, the headquarters connection (`hq`, closed at the
// end of each test) and the activity log the routines write to.
class DbTest : public ProgramDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens `backend` on the test server (ZHQ); fails the test when it cannot.
  std::unique_ptr<Connection> Open(Backend backend);
  // hq opened through libpq with the PostgreSQL dialect set.
  void OpenHQ();
  // A fresh context over `settings` (copied now), hq and activity, with
  // `stores` as its store connections; valid until the next call.
  PassContext& CtxOf(const Settings& settings);

  Headquarters hq;
  ActivityLog activity;
  StoreConnectionCache* stores = nullptr;

 private:
  std::optional<PassContext> ctx_;
};

// The same over both backends.
class BothBackends : public DbTest, public ::testing::WithParamInterface<Backend> {};

std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

// A name no other test process uses, for rows in shared tables.
std::string Unique(const std::string& stem);

}  // namespace tovrak::test
