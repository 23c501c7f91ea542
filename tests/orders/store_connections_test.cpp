// A pass keeps each store database it opened for the pass's later files of
// that store, and gives up a kept connection that no longer answers or that
// an import failed on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "db/dialect.h"
#include "db/hq_connection.h"
#include "db/store_connections.h"
#include "orders/import_order.h"
#include "orders_test_env.h"
#include "support/store_files.h"

namespace tovrak::test {
namespace {

class StoreConnectionsTest : public OrdersTest {
 protected:
  // Imports a one-item order of `store` with batch `batch` (the shared
  // store-order template without its second item); its number.
  std::string ImportOrderOf(const std::string& store, int batch, bool imported = true) {
    const std::string order = "240131S" + store + "-" + std::to_string(batch);
    ordersToForget.push_back(order);
    const std::string file = "PO" + order + ".txt";
    std::vector<std::string> lines = FillTemplate(
        "store_order.txt", {{"ORDERNO", order}, {"STORE", store}, {"STATUS", "新訂單"}});
    lines.pop_back();
    WriteStoreFile(inDir + "/" + file, lines);
    std::string storeID, orderNo;
    EXPECT_EQ(ImportOrder(Ctx(), file, storeID, orderNo), imported) << file;
    return order;
  }
  // Server processes connected to database `db` once there are `expected`
  // of them: a closed or cut connection's process ends a moment after the
  // client let go. Gives up after five seconds and returns what is there.
  Rows Backends(const std::string& db, size_t expected) {
    Rows rows;
    for (int i = 0; i < 500; ++i) {
      rows = Query(*hq.get(), "SELECT pid FROM pg_stat_activity WHERE datname = " + QuotStr(db));
      if (rows.size() == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return rows;
  }
  long StoreRows(const StoreDatabase& db) {
    auto st = db.Open();
    return std::stol(Query(*st, "SELECT count(*) FROM PO_H")[0][0]);
  }
};

TEST_F(StoreConnectionsTest, OrdersOfOneStoreShareOneConnectionUntilThePassEnds) {
  const std::string store = UniqueStoreID();
  StoreDatabase db(hq, store);
  {
    StoreConnectionCache pass;
    stores = &pass;  // what a pass hands its handlings
    EXPECT_EQ(Ctx().stores, &pass);
    ImportOrderOf(store, 1);
    const Rows first = Backends(db.name(), 1);
    ASSERT_EQ(first.size(), 1u);
    ImportOrderOf(store, 2);
    ImportOrderOf(store, 3);
    EXPECT_EQ(Backends(db.name(), 1), first);
    EXPECT_EQ(StoreRows(db), 3);
    stores = nullptr;
  }
  EXPECT_EQ(Ctx().stores, nullptr);
  EXPECT_TRUE(Backends(db.name(), 0).empty());
  // Outside a pass every import opens and closes its own.
  ImportOrderOf(store, 4);
  EXPECT_TRUE(Backends(db.name(), 0).empty());
  EXPECT_EQ(StoreRows(db), 4);
  EXPECT_TRUE(ActivityLog().empty());
}

TEST_F(StoreConnectionsTest, KeptConnectionThatWasCutIsOpenedAgainWithoutAMessage) {
  const std::string store = UniqueStoreID();
  StoreDatabase db(hq, store);
  StoreConnectionCache pass;
  stores = &pass;
  ImportOrderOf(store, 1);
  Exec(*hq.get(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = " +
                      QuotStr(db.name()));
  ASSERT_TRUE(Backends(db.name(), 0).empty());
  ImportOrderOf(store, 2);
  EXPECT_EQ(StoreRows(db), 2);
  EXPECT_EQ(Backends(db.name(), 1).size(), 1u);
  EXPECT_TRUE(ActivityLog().empty());
}

// A store's tables dropped behind a kept connection: the file that meets
// it fails, and the next one opens the database anew, whose tables are
// made again.
TEST_F(StoreConnectionsTest, AConnectionAnImportFailedOnIsOpenedAnewForTheNextFile) {
  const std::string store = UniqueStoreID();
  StoreDatabase db(hq, store);
  StoreConnectionCache pass;
  stores = &pass;
  ImportOrderOf(store, 1);
  Exec(*db.Open(), "DROP TABLE PO_I");
  ImportOrderOf(store, 2, false);
  ImportOrderOf(store, 3);
  EXPECT_EQ(StoreRows(db), 2);
  stores = nullptr;
}

TEST_F(StoreConnectionsTest, StoreDatabaseThatDoesNotOpenIsReportedForEveryFile) {
  const std::string store = UniqueStoreID();
  Exec(*hq.get(), "INSERT INTO Store (StoreID, CompNo) VALUES (" + QuotStr(store) + ", " +
                      QuotStr("ZTnosuch" + std::to_string(::getpid())) + ")");
  StoreConnectionCache pass;
  stores = &pass;
  const std::string first = ImportOrderOf(store, 1), second = ImportOrderOf(store, 2);
  EXPECT_EQ(ActivityLog(),
            (Rows{{"連線", "連線分店資料庫失敗!"}, {"連線", "連線分店資料庫失敗!"}}));
  for (const std::string& order : {first, second})
    EXPECT_EQ(Query(*hq.get(), "SELECT count(*) FROM PO_I WHERE OrderNo = " + QuotStr(order)),
              (Rows{{"1"}}));
  Exec(*hq.get(), "DELETE FROM Store WHERE StoreID = " + QuotStr(store));
}

}  // namespace
}  // namespace tovrak::test
