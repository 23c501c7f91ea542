/*
 * Helpers the order tests share: Query and Exec run SQL on a Connection and turn its results or
 * refusals into rows or test failures, StoreDatabase makes and drops a per-store PostgreSQL
 * database through the headquarters connection, and OrdersTest sets up the headquarters
 * connection, an incoming directory and the first application-log row a test may read. APLog reads
 * only rows numbered from firstLogRow on, so it depends on SetUp having run.
 */
#include "orders_test_env.h"

#include <unistd.h>

#include <filesystem>

#include "base/cp950.h"
#include "db/dialect.h"
#include "db/hq_connection.h"

namespace tovrak::test {

Rows Query(Connection& conn, const std::string& sql) {
  Rows out;
  Recordset rs = conn.Execute(sql);
  for (; !rs.Eof(); rs.MoveNext()) {
    std::vector<std::string> row;
    // A NULL value becomes the text "<null>", so a NULL and an empty string stay distinguishable
    // in expected rows.
    for (int i = 0; i < rs.FieldCount(); ++i) row.push_back(rs.Value(i).value_or("<null>"));
    out.push_back(row);
  }
  return out;
}

void Exec(Connection& conn, const std::string& sql) {
  try {
    conn.Execute(sql);
  } catch (const Error& e) {
    // The refusal adds a non-fatal failure and the test goes on.
    ADD_FAILURE() << sql << ": " << e.what();
  }
}

Rows Logged(Rows rows) {
  // Every comma is removed from every cell, so "a,b" is expected as "ab".
  for (auto& row : rows)
    for (auto& cell : row) std::erase(cell, ',');
  return rows;
}

std::string ReadCp950(const std::string& path) {
  return FromCp950(Slurp(path)).value_or("<not CP950>");
}

std::string UniqueStoreID() {
  static int counter = 0;
  // Only the counter's last digit is used: pid 123456 on the first call gives "T34561", at most
  // six characters.
  return "T" + std::to_string(::getpid() % 10000) + std::to_string(++counter % 10);
}

StoreDatabase::StoreDatabase(Headquarters& hq, const std::string& storeID, const std::string& name)
    : hq_(hq), storeID_(storeID), name_(name.empty() ? "ZT" + storeID : name) {
  // A database left by an earlier run is dropped first; FORCE ends its sessions.
  Exec(*hq_.get(), "DROP DATABASE IF EXISTS \"" + name_ + "\" WITH (FORCE)");
  Exec(*hq_.get(), "CREATE DATABASE \"" + name_ + "\"");
  Exec(*hq_.get(), "DELETE FROM Store WHERE StoreID = " + QuotStr(storeID_));
  Exec(*hq_.get(), "INSERT INTO Store (StoreID, StoreName, CompNo) VALUES (" + QuotStr(storeID_) +
                       ", 'test', " + QuotStr(name_) + ")");
}

StoreDatabase::~StoreDatabase() {
  // Without a headquarters connection there is nothing to remove through.
  if (!hq_.get()) return;
  Exec(*hq_.get(), "DELETE FROM Store WHERE StoreID = " + QuotStr(storeID_));
  Exec(*hq_.get(), "DROP DATABASE IF EXISTS \"" + name_ + "\" WITH (FORCE)");
}

std::unique_ptr<Connection> StoreDatabase::Open() const {
  auto conn = std::make_unique<Connection>();
  conn->SetConnectionString(TestConnString(Backend::Libpq, name_));
  try {
    conn->Open();
  } catch (const Error& e) {
    // The connection is returned even when it did not open.
    ADD_FAILURE() << "cannot open " << name_ << ": " << e.what();
  }
  return conn;
}

void OrdersTest::SetUp() {
  DbTest::SetUp();
  OpenHQ();
  PointAtTestServer(state.settings);
  model.ShowActivityOf(activity);
  model.FoldRepeats = false;  // what the import logs, each entry a line
  inDir = dir / "in";
  std::filesystem::create_directory(inDir);
  state.settings.OrderDir = inDir;
  // The log is shared with every other test and program run on the server:
  // only rows written from here on are this test's.
  firstLogRow =
      std::stol(Query(*hq.get(), "SELECT coalesce(max(RNo), 0) + 1 FROM xxAPLOG").at(0).at(0));
}

void OrdersTest::TearDown() {
  // The orders are removed only while the connection is open, and before the base tear-down runs.
  if (hq.get() && hq.get()->State() == adStateOpen)
    for (const std::string& orderNo : ordersToForget) ForgetOrder(orderNo);
  DbTest::TearDown();
}

Rows OrdersTest::APLog(const std::string& key) {
  // A separate connection sees only committed rows, not rows of a transaction still open on hq.
  auto conn = Open(Backend::Libpq);
  const std::string like = QuotStr("%" + key + "%");
  return Query(
      *conn,
      "SELECT ActionID, LogMsg, coalesce(Remark, '<none>') FROM xxAPLOG WHERE (Remark LIKE " +
          like + " OR LogMsg LIKE " + like + ") AND RNo >= " + std::to_string(firstLogRow) +
          " ORDER BY RNo");
}

Rows OrdersTest::ActivityLog() {
  Rows out;
  for (int r = model.fgSysLog.FixedRows(); r < model.fgSysLog.Rows(); ++r)
    out.push_back({model.fgSysLog.TextMatrix(r, 1), model.fgSysLog.TextMatrix(r, 2)});
  return out;
}

void OrdersTest::ForgetOrder(const std::string& orderNo) {
  // Items go before their header.
  Exec(*hq.get(), "DELETE FROM PO_I WHERE OrderNo = " + QuotStr(orderNo));
  Exec(*hq.get(), "DELETE FROM PO_H WHERE OrderNo = " + QuotStr(orderNo));
}

}  // namespace tovrak::test
