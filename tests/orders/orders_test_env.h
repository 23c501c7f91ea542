// Shared pieces of the order tests: the headquarters connection on the test
// server, an incoming directory, store databases made for one test, and
// readers of the rows and logs a test looks at. Order files are written by
// support/store_files.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db_test_env.h"
#include "shell/main_model.h"

namespace tovrak::test {

using Rows = std::vector<std::vector<std::string>>;

// Every value as text, NULL as "<null>".
Rows Query(Connection& conn, const std::string& sql);
// Runs a statement on `conn`, failing the test when it is refused.
void Exec(Connection& conn, const std::string& sql);

// Expected application-log rows as stored: the log keeps no commas in its texts.
Rows Logged(Rows rows);

// A file's CP950 text as UTF-8 ("" when missing).
std::string ReadCp950(const std::string& path);

// A store id no other test process uses, short enough for an order number
// "240131S<id>-2" to fit the 16 characters of PO_H.OrderNo.
std::string UniqueStoreID();

// A database of its own for one store: created empty, with the store's row
// in Store (CompNo = the database's name), both removed again at the end.
class StoreDatabase {
 public:
  // Made and dropped again through `hq`, which must outlive it. The
  // database is named `name`, or "ZT" + storeID when it is empty.
  StoreDatabase(Headquarters& hq, const std::string& storeID, const std::string& name = "");
  ~StoreDatabase();
  const std::string& name() const { return name_; }
  // A connection to it (libpq); fails the test when it does not open.
  std::unique_ptr<Connection> Open() const;

 private:
  Headquarters& hq_;
  std::string storeID_;
  std::string name_;
};

// The headquarters connection, a model pointed at the test server and an
// incoming directory "<tmp>/in" whose backup directories lie beside it.
class OrdersTest : public DbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The application-log rows whose Remark or message holds `key`:
  // ActionID | LogMsg | Remark, oldest first.
  Rows APLog(const std::string& key);
  std::string Trace() { return ReadCp950(dir / "Tovrak.LOG"); }
  std::string ErrLog() { return ReadCp950(dir / "Tovrak.ERR"); }
  // Rows of the activity log grid: type | message, newest first.
  Rows ActivityLog();
  // Removes the order's rows at headquarters (also at the end of the test).
  void ForgetOrder(const std::string& orderNo);
  // A context over the model's settings as they are now.
  PassContext& Ctx() { return CtxOf(state.settings); }

  ServiceState state;
  MainModel model{state};
  std::string inDir;
  std::vector<std::string> ordersToForget;
  long firstLogRow = 0;
};

}  // namespace tovrak::test
