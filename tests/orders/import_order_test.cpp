// The import of order and pick-up files into the headquarters database and
// a store's own database, with CP950 files in a real incoming directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/cp950.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "db/store_connections.h"
#include "orders/import_order.h"
#include "orders_test_env.h"
#include "support/store_files.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;

// A whole order as a store writes it (the shared store-order template): a
// line before the first section, then header and items. Line 4 is the
// header's data line, 7 and 8 the items (鮮奶油蛋糕 with an empty remark,
// 芋泥蛋糕 with 'O''Neil').
std::vector<std::string> OrderFile(const std::string& orderNo, const std::string& storeID,
                                   const std::string& status = "新訂單") {
  // The keys ORDERNO, STORE and STATUS are filled into the template. kTwoItems expects the default
  // status "新訂單" back in the header row, so passing another status changes what the header holds
  // after import.
  return FillTemplate("store_order.txt",
                      {{"ORDERNO", orderNo}, {"STORE", storeID}, {"STATUS", status}});
}

// An order number of headquarters only, unique to this process.
std::string HqOrderNo() {
  // Shared by every call in the process, so each call yields a new number; the pid keeps
  // concurrent test processes apart.
  static int counter = 0;
  // The "x" keeps pid and counter apart: pid 12 with counter 34 gives "H12x34", and pid 123 with
  // counter 4 gives "H123x4". Without it, both would be "H1234". These numbers hold no "S<store>"
  // part like the store orders' "240131S<store>-n".
  return "H" + std::to_string(::getpid()) + "x" + std::to_string(++counter);
}

// Runs ImportOrder against OrdersTest's headquarters connection hq, its incoming directory inDir
// and its backup root dir. Keeps the store id and order number that ImportOrder reports in its own
// fields.
class ImportOrderTest : public OrdersTest {
 protected:
  // Returns only the name, not the path, because ImportOrder takes the file name and looks for it
  // in the incoming directory.
  std::string Put(const std::string& file, const std::vector<std::string>& lines) {
    WriteStoreFile(inDir + "/" + file, lines);
    return file;
  }
  bool Import(const std::string& file) {
    // Both outputs are reset before each call. A test can then tell an import that never assigned
    // them (a refused or missing file) from one that assigned an empty store id.
    storeID = "unset";
    orderNo = "unset";
    return ImportOrder(Ctx(), file, storeID, orderNo);
  }
  // A file still here after an import is left for a later pass. The tests expect a successful
  // import to move it to a backup.
  bool InIncoming(const std::string& file) { return fs::exists(inDir + "/" + file); }
  // Header and items of an order: status and customer, then item names.
  Rows OrderRows(Connection& conn, const std::string& order) {
    // Returns the header row first, then one row per item in ListNo order. An order without a
    // header yields only item rows, and an unknown order yields no rows.
    Rows rows = Query(conn, "SELECT Status, CustName FROM PO_H WHERE OrderNo = " + QuotStr(order));
    for (auto& item : Query(conn, "SELECT ItemName FROM PO_I WHERE OrderNo = " + QuotStr(order) +
                                      " ORDER BY ListNo"))
      rows.push_back(item);
    return rows;
  }
  // A store order in its own store database, imported once.
  struct StoreOrder {
    std::string store, orderNo, file;
  };
  // Imports the template order "240131S<store>-2" from "PO<order>.txt" and expects success. Tests
  // that change an existing store order therefore start from kTwoItems in both databases.
  StoreOrder ImportedStoreOrder(const StoreDatabase& db, const std::string& store) {
    StoreOrder o{store, "240131S" + store + "-2", ""};
    o.file = "PO" + o.orderNo + ".txt";
    // Every order a test writes goes into ordersToForget, as the tests below do for their own
    // orders.
    ordersToForget.push_back(o.orderNo);
    Put(o.file, OrderFile(o.orderNo, store));
    EXPECT_TRUE(Import(o.file));
    (void)db;
    return o;
  }

  // Assigned only by ImportOrder through its reference parameters; Import resets both first.
  std::string storeID, orderNo;
};

// What OrderRows returns for the template order: status and customer name, then the two item
// names.
const Rows kTwoItems = {{"新訂單", "王小明"}, {"鮮奶油蛋糕"}, {"芋泥蛋糕"}};

TEST_F(ImportOrderTest, StoreOrderGoesToHeadquartersAndStoreAndIntoTheStoresBackup) {
  const std::string store = UniqueStoreID();
  StoreDatabase db(hq, store);
  const std::string order = "240131S" + store + "-2";
  ordersToForget.push_back(order);
  const std::string file = Put("PO" + order + ".txt", OrderFile(order, store));
  // Read before the import, because a successful import removes the file from the incoming
  // directory; the backup is later compared with these bytes.
  const std::string bytes = Slurp(inDir + "/" + file);
  fs::create_directory(dir / store);
  // A stale file of the same name in the store's backup directory. The later comparison shows that
  // the import overwrites it.
  Spit(dir / store + "/" + file, "an older copy");

  ASSERT_TRUE(Import(file));
  EXPECT_EQ(storeID, store);
  EXPECT_EQ(orderNo, order);

  auto st = db.Open();
  // Both the headquarters and the store database must receive the same header and items.
  for (Connection* conn : {hq.get(), st.get()}) {
    EXPECT_EQ(OrderRows(*conn, order), kTwoItems);
    // "#" dates become text literals, empty values NULL, doubled quotes one.
    EXPECT_EQ(Query(*conn, "SELECT ShipDate, OrderType, StoreID FROM PO_H WHERE OrderNo = " +
                               QuotStr(order)),
              (Rows{{"2024/02/01", "1", store}}));
    EXPECT_EQ(Query(*conn, "SELECT Remark, FileDate FROM PO_I WHERE OrderNo = " + QuotStr(order) +
                               " ORDER BY ListNo"),
              (Rows{{"<null>", "2024/01/31 10:00:00"}, {"O'Neil", "2024/01/31 10:00:00"}}));
  }
  // The header's time stamp is the server's once its items follow; at headquarters only.
  EXPECT_EQ(Query(*hq.get(), "SELECT (FileDate > '2024/02/01')::text FROM PO_H WHERE OrderNo = " +
                                 QuotStr(order)),
            (Rows{{"true"}}));
  // The store keeps the file's header time stamp, while headquarters' header got a later one.
  EXPECT_EQ(Query(*st, "SELECT FileDate FROM PO_H WHERE OrderNo = " + QuotStr(order)),
            (Rows{{"2024/01/31 10:00:00"}}));
  // Nineteen indexes besides the primary keys on the store's po_h and po_i, matched by the
  // lower-case names PostgreSQL keeps.
  EXPECT_EQ(Query(*st,
                  "SELECT count(*) FROM pg_indexes WHERE tablename IN ('po_h', 'po_i') AND "
                  "indexname NOT LIKE '%pkey'"),
            (Rows{{"19"}}));

  // A success moves the file out of incoming, keeps its bytes in the store's backup, and leaves no
  // report in either log.
  EXPECT_FALSE(InIncoming(file));
  EXPECT_EQ(Slurp(dir / store + "/" + file), bytes);
  EXPECT_TRUE(APLog(file).empty());
  EXPECT_TRUE(ActivityLog().empty());

  // The same order again, now with one item: replaced, not added to.
  std::vector<std::string> changed = OrderFile(order, store);
  // Drops the template's last line, the second item, so the re-import carries one item.
  changed.pop_back();
  // Put overwrites the file under the same name, so the same order number arrives a second time.
  Put(file, changed);
  ASSERT_TRUE(Import(file));
  for (Connection* conn : {hq.get(), st.get()})
    EXPECT_EQ(OrderRows(*conn, order), (Rows{{"新訂單", "王小明"}, {"鮮奶油蛋糕"}}));
}

// With a lower-case "s" the order counts for headquarters only. The store id comes back empty and
// the backup goes to the root.
TEST_F(ImportOrderTest, LowerCaseSIsNoStoreOrder) {
  const std::string store = UniqueStoreID();
  StoreDatabase db(hq, store);
  const std::string order = "240131s" + store + "-2";
  ordersToForget.push_back(order);
  const std::string file = Put("PO" + order + ".txt", OrderFile(order, store));

  ASSERT_TRUE(Import(file));
  EXPECT_EQ(orderNo, order);
  EXPECT_EQ(storeID, "");
  EXPECT_EQ(OrderRows(*hq.get(), order), kTwoItems);
  auto st = db.Open();
  // No po_h in the store database: the import wrote nothing there, not even a table.
  EXPECT_EQ(Query(*st, "SELECT count(*) FROM pg_tables WHERE tablename = 'po_h'"), (Rows{{"0"}}));
  // No store id: the parent of the incoming directory is the backup.
  EXPECT_TRUE(fs::exists(dir / file));
}

TEST_F(ImportOrderTest, StoreWithoutCompNoIsWrittenAtHeadquartersOnly) {
  // Covers a store with no Store row and a store whose row has an empty CompNo. Both import at
  // headquarters with no activity entry and still back the file up under the store id.
  for (bool storeRow : {false, true}) {
    const std::string store = UniqueStoreID();
    if (storeRow)
      Exec(*hq.get(), "INSERT INTO Store (StoreID, CompNo) VALUES (" + QuotStr(store) + ", '')");
    const std::string order = "240131S" + store + "-1";
    ordersToForget.push_back(order);
    const std::string file = Put("PO" + order + ".txt", OrderFile(order, store));

    EXPECT_TRUE(Import(file)) << storeRow;
    EXPECT_EQ(OrderRows(*hq.get(), order), kTwoItems);
    EXPECT_TRUE(ActivityLog().empty());
    EXPECT_TRUE(fs::exists(dir / store + "/" + file));
    // Removes the row of the second case; in the first case no row exists and the delete changes
    // nothing.
    Exec(*hq.get(), "DELETE FROM Store WHERE StoreID = " + QuotStr(store));
  }
}

TEST_F(ImportOrderTest, StoreDatabaseThatDoesNotOpenLeavesHeadquartersWritten) {
  // A database that is not there, and a CompNo that would add attributes.
  for (const std::string& compNo :
       {"ZTnosuch" + std::to_string(::getpid()), std::string("ZS001;UID=postgres")}) {
    const std::string store = UniqueStoreID();
    Exec(*hq.get(), "INSERT INTO Store (StoreID, CompNo) VALUES (" + QuotStr(store) + ", " +
                        QuotStr(compNo) + ")");
    const std::string order = "240131S" + store + "-1";
    ordersToForget.push_back(order);
    const std::string file = Put("PO" + order + ".txt", OrderFile(order, store));
    // Run before each import; the activity log check below expects exactly the one connection
    // failure of this iteration.
    model.cmdClear_Click();

    EXPECT_TRUE(Import(file)) << compNo;
    EXPECT_EQ(ActivityLog(), (Rows{{"連線", "連線分店資料庫失敗!"}}));
    // The trace line carries the message, then the file name, and ends with CR LF.
    EXPECT_NE(Trace().find("連線分店資料庫失敗!, 檔案: " + file + "\r\n"), std::string::npos);
    EXPECT_EQ(OrderRows(*hq.get(), order), kTwoItems);
    EXPECT_TRUE(fs::exists(dir / store + "/" + file));
    Exec(*hq.get(), "DELETE FROM Store WHERE StoreID = " + QuotStr(store));
  }
}

// A second session on the headquarters database would wait for the
// headquarters' own open transaction: with the check the rows are written
// once; without it the time limit makes the import fail instead of hanging.
TEST_F(ImportOrderTest, StoreWhoseCompNoNamesTheHeadquartersDatabaseIsWrittenThereOnce) {
  // Three seconds. Any wait for headquarters' own open transaction then ends in a failed import
  // rather than a hang.
  state.settings.DBCommandTimeout = "3";
  const std::string store = UniqueStoreID();
  // Per the test's name, CompNo "ZHQ" names the headquarters database.
  Exec(*hq.get(), "INSERT INTO Store (StoreID, CompNo) VALUES (" + QuotStr(store) + ", 'ZHQ')");
  StoreConnectionCache pass;
  // The first import runs without a connection cache, then the same cache is used twice, so the
  // third import meets whatever the second cached.
  for (StoreConnectionCache* cache : {static_cast<StoreConnectionCache*>(nullptr), &pass, &pass}) {
    SCOPED_TRACE(cache ? "within a pass" : "alone");
    // The fixture's stores pointer is the cache the import uses; null means none.
    stores = cache;
    const std::string order = "240131S" + store + "-1";
    ordersToForget.push_back(order);
    const std::string file = Put("PO" + order + ".txt", OrderFile(order, store));

    EXPECT_TRUE(Import(file));
    EXPECT_EQ(OrderRows(*hq.get(), order), kTwoItems);
    EXPECT_TRUE(ActivityLog().empty());
    EXPECT_TRUE(APLog(file).empty());
    EXPECT_FALSE(InIncoming(file));
  }
  // Reset before pass goes out of scope, so stores never points at a destroyed cache.
  stores = nullptr;
  Exec(*hq.get(), "DELETE FROM Store WHERE StoreID = " + QuotStr(store));
}

// Another program holds a table the import needs: the time limit ends the
// wait with the server's error in the import's report, nothing is changed,
// and the file waits for a later pass, whichever statement was held.
TEST_F(ImportOrderTest, ATableLockedElsewhereEndsTheImportByTheTimeLimitAndTheFileStays) {
  // One second ends the wait on the lock quickly.
  state.settings.DBCommandTimeout = "1";
  // Reconnects headquarters so the new limit applies to its session.
  ASSERT_TRUE(ConnectServer(hq, state.settings, activity));  // headquarters with the limit
  // Private order tables first on the search path: the lock stops no other test.
  const std::string schema = Unique("locked");
  // INCLUDING ALL copies columns, defaults and indexes of the public tables, so the import works
  // on the copies as on the real tables.
  Exec(*hq.get(), "CREATE SCHEMA " + schema + "; CREATE TABLE " + schema +
                      ".PO_H (LIKE public.PO_H INCLUDING ALL); CREATE TABLE " + schema +
                      ".PO_I (LIKE public.PO_I INCLUDING ALL)");
  // Unqualified PO_H and PO_I now resolve to the private copies, both for the fixture's queries
  // and for the import.
  Exec(*hq.get(), "SET search_path = " + schema + ", public");
  const std::string order = HqOrderNo();
  // Rows that must survive both failed imports unchanged.
  Exec(*hq.get(), "INSERT INTO PO_H (OrderNo, Status, CustName) VALUES (" + QuotStr(order) +
                      ", '舊', '舊客'); INSERT INTO PO_I (OrderNo, ItemName) VALUES (" +
                      QuotStr(order) + ", '舊品')");
  const std::string file = Put("PO" + order + ".txt", OrderFile(order, ""));
  // The server's timeout text with its SQLSTATE, as the import passes it on.
  const std::string cut = "[57014] canceling statement due to statement timeout";
  const struct {
    const char* table;
    bool reported;  // in the application log; otherwise an unexpected error
  } cases[] = {{"PO_I", true}, {"PO_H", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // A second libpq session; its transaction holds the lock until the rollback after the import.
    auto other = Open(Backend::Libpq);
    other->BeginTrans();
    other->Execute("LOCK TABLE " + schema + "." + c.table + " IN ACCESS EXCLUSIVE MODE");
    // Only text added during this import is searched, so the entries of the earlier case cannot
    // match.
    const std::string traceBefore = Trace(), errBefore = ErrLog();

    EXPECT_FALSE(Import(file));
    // The lock is released only after Import returns, so the import waits out the whole limit.
    other->RollbackTrans();
    EXPECT_EQ(OrderRows(*hq.get(), order), (Rows{{"舊", "舊客"}, {"舊品"}}));
    EXPECT_TRUE(InIncoming(file));
    // The file is not moved into the root directory, even in the PO_H case that ends in the
    // unexpected-error log.
    EXPECT_FALSE(fs::exists(dir / file)) << "moved aside as if the file were at fault";
    const std::string traced = Trace().substr(traceBefore.size());
    const std::string errors = ErrLog().substr(errBefore.size());
    if (c.reported) {
      const std::string message = "無法刪除原有的訂單明細,訂單號:" + order + " ,店代號:";
      EXPECT_EQ(APLog(file), Logged(Rows{{"資料轉入", message, file}}));
      EXPECT_NE(traced.find(message + ", 檔案: " + file + "\r\n"), std::string::npos) << traced;
      EXPECT_NE(traced.find(cut + "\r\n"), std::string::npos) << traced;
    } else {
      EXPECT_NE(errors.find("fmTovrak_ImportOrder"), std::string::npos) << errors;
      EXPECT_NE(errors.find(cut), std::string::npos) << errors;
    }
  }
  // Restores the path before dropping the schema, so later statements in this session find the
  // public tables.
  Exec(*hq.get(), "SET search_path = public; DROP SCHEMA " + schema + " CASCADE");
}

// A delete file holds TABLECSV_DELETE, the table, the key column and the quoted key. It removes
// header and items from both databases even for a shipped order, and marks nothing.
TEST_F(ImportOrderTest, DeleteFileRemovesTheOrderEverywhereWithoutMark) {
  const std::string store = UniqueStoreID();
  StoreDatabase db(hq, store);
  const StoreOrder o = ImportedStoreOrder(db, store);
  // The shipped status is set at headquarters only, after the order reached both databases.
  Exec(*hq.get(), "UPDATE PO_H SET Status = '已出貨' WHERE OrderNo = " + QuotStr(o.orderNo));

  Put(o.file, {"TABLECSV_DELETE", "TABLECSV_PO_H", "OrderNo", "'" + o.orderNo + "'"});
  ASSERT_TRUE(Import(o.file));
  auto st = db.Open();
  EXPECT_TRUE(OrderRows(*hq.get(), o.orderNo).empty());
  EXPECT_TRUE(OrderRows(*st, o.orderNo).empty());
  EXPECT_FALSE(InIncoming(o.file));
}

TEST_F(ImportOrderTest, OrderChangedAfterShippingIsMarkedEverywhere) {
  const std::string store = UniqueStoreID();
  StoreDatabase db(hq, store);
  const StoreOrder o = ImportedStoreOrder(db, store);
  // A status of "已出貨" gains the "*" mark, and "已出貨*" stays as it is rather than being marked
  // twice. In both cases the file's "新訂單" does not replace it, and the store gets the same status.
  for (const char* shipped : {"已出貨", "已出貨*"}) {
    Exec(*hq.get(),
         "UPDATE PO_H SET Status = " + QuotStr(shipped) + " WHERE OrderNo = " + QuotStr(o.orderNo));
    Put(o.file, OrderFile(o.orderNo, store, "新訂單"));
    ASSERT_TRUE(Import(o.file));
    // Reopened on each pass to read the store's rows after that pass's import.
    auto st = db.Open();
    for (Connection* conn : {hq.get(), st.get()})
      EXPECT_EQ(Query(*conn, "SELECT Status FROM PO_H WHERE OrderNo = " + QuotStr(o.orderNo)),
                (Rows{{"已出貨*"}}));
  }
}

TEST_F(ImportOrderTest, MissingTableInALaterSectionLeavesBothDatabasesAsTheyWere) {
  const std::string store = UniqueStoreID();
  StoreDatabase db(hq, store);
  const StoreOrder o = ImportedStoreOrder(db, store);

  std::vector<std::string> lines = OrderFile(o.orderNo, store, "改過");
  // Index 4 is the fifth line, the items' section header. The unknown table therefore comes after
  // the header's data line, when the header has already been written.
  lines.insert(lines.begin() + 4, {"TABLECSV_NOSUCHTABLE", "a", "1"});
  Put(o.file, lines);
  // The file's status "改過" does not stay: both databases still show kTwoItems, so the header write
  // was undone.
  EXPECT_FALSE(Import(o.file));

  auto st = db.Open();
  EXPECT_EQ(OrderRows(*hq.get(), o.orderNo), kTwoItems);
  EXPECT_EQ(OrderRows(*st, o.orderNo), kTwoItems);
  EXPECT_TRUE(InIncoming(o.file));
  // The report was written after the rollback, so it is there.
  EXPECT_EQ(APLog(o.file),
            Logged(Rows{{"資料轉入", "Table不存在,TableName = NOSUCHTABLE", o.file}}));
  EXPECT_NE(Trace().find("Table不存在,TableName = NOSUCHTABLE, 檔案: " + o.file + "\r\n"),
            std::string::npos);
}

TEST_F(ImportOrderTest, RefusedStoreInsertUndoesHeadquartersToo) {
  const std::string store = UniqueStoreID();
  StoreDatabase db(hq, store);
  {
    auto st = db.Open();
    Exec(*st,
         "CREATE TABLE PO_I (OrderNo varchar(16))");  // present, but without the file's columns
  }
  const std::string order = "240131S" + store + "-3";
  ordersToForget.push_back(order);
  // Headquarters starts with a header and no items. The failure must leave exactly that, which
  // shows the store's refusal also undoes headquarters' writes.
  Exec(*hq.get(), "INSERT INTO PO_H (OrderNo, Status, CustName) VALUES (" + QuotStr(order) +
                      ", '舊', '舊客')");
  const std::string file = Put("PO" + order + ".txt", OrderFile(order, store));

  EXPECT_FALSE(Import(file));
  EXPECT_EQ(OrderRows(*hq.get(), order), (Rows{{"舊", "舊客"}}));
  auto st = db.Open();
  // The store's PO_H is empty: its header write was undone as well.
  EXPECT_EQ(Query(*st, "SELECT count(*) FROM PO_H"), (Rows{{"0"}}));
  EXPECT_EQ(APLog(file),
            Logged(Rows{{"轉入PO檔", "分店資料庫寫入失敗,TableName = PO_I,行數=7", file}}));
  EXPECT_TRUE(InIncoming(file));
}

// Rows go to both databases many at a time; the refusal reported is still
// the one that line after line, headquarters before the store, meets first.
TEST_F(ImportOrderTest, ARefusedLineOfALongOrderIsReportedAsWhenEachLineWentAlone) {
  const std::string store = UniqueStoreID();
  StoreDatabase db(hq, store);
  {
    auto st = db.Open();
    // Wider than headquarters' table: only the store's check refuses here.
    Exec(*st,
         "CREATE TABLE PO_I (OrderNo varchar(30), ListNo integer, TypeNo integer, ItemName text, "
         "Qty integer, Remark text, ShipDate date, StoreID varchar(12), FileDate timestamp)");
  }
  // Put on the single item numbered hqRefuses, if any.
  const std::string tooLong(41, 'x');  // headquarters' ItemName holds 40
  struct Case {
    const char* what;
    long hqRefuses, storeRefuses;  // item numbers (0: none); item k is on line 6 + k
    bool atStore;
    long line;
  };
  const Case cases[] = {
      {"headquarters only, in the third batch", 1100, 0, false, 1106},
      {"the store first", 900, 640, true, 646},
      {"headquarters first", 520, 700, false, 526},
      {"both on the same line", 3, 3, false, 9},
  };
  for (const Case& c : cases) {
    {
      auto st = db.Open();
      // Drops the previous case's constraint first, so only this case's item is refused.
      Exec(*st, "ALTER TABLE PO_I DROP CONSTRAINT IF EXISTS refuse");
      Exec(*st, "ALTER TABLE PO_I ADD CONSTRAINT refuse CHECK (ListNo <> " +
                    std::to_string(c.storeRefuses) + ")");
    }
    // Gives each case its own order number: 1106 % 9 + 1 = 9, 646 gives 8, 526 gives 5 and 9 gives
    // 1.
    const std::string order = "240131S" + store + "-" + std::to_string(c.line % 9 + 1);
    ordersToForget.push_back(order);
    std::vector<std::string> lines = {"門市訂單",
                                      "TABLECSV_PO_H",
                                      "OrderNo,OrderType,StoreID,ShipDate,Status",
                                      "'" + order + "','1','" + store + "',#2024/02/01#,'新訂單'",
                                      "TABLECSV_PO_I",
                                      "OrderNo,ListNo,TypeNo,ItemName,Qty,StoreID"};
    // 1200 items, so the refused one can lie far into the order.
    for (long k = 1; k <= 1200; ++k)
      lines.push_back("'" + order + "'," + std::to_string(k) + ",1,'" +
                      (k == c.hqRefuses ? tooLong : "品" + std::to_string(k)) + "',1,'" + store +
                      "'");
    const std::string file = Put("PO" + order + ".txt", lines);
    const std::string traceBefore = Trace();

    EXPECT_FALSE(Import(file)) << c.what;
    const std::string message = std::string(c.atStore ? "分店資料庫寫入失敗" : "資料庫寫入失敗") +
                                ",TableName = PO_I,行數=" + std::to_string(c.line);
    EXPECT_EQ(APLog(file), Logged(Rows{{"轉入PO檔", message, file}})) << c.what;
    const std::string traced = Trace().substr(traceBefore.size());
    EXPECT_NE(traced.find(message + ", 檔案: " + file + "\r\n"), std::string::npos) << c.what;
    // Headquarters' refusal traces its statement: the one of that line.
    const std::string statement = "'" + order + "'," + std::to_string(c.line - 6) + ",1,";
    EXPECT_EQ(traced.find(statement) != std::string::npos, !c.atStore) << c.what << traced;
    // find equals rfind only when "INSERT INTO" occurs at most once, so at most one statement is
    // traced, never a whole group of rows.
    EXPECT_EQ(traced.find("INSERT INTO"), traced.rfind("INSERT INTO")) << c.what;
    // The order is new, so after the rollback headquarters holds no rows for it.
    EXPECT_EQ(OrderRows(*hq.get(), order), Rows{}) << c.what;
    auto st = db.Open();
    EXPECT_EQ(Query(*st, "SELECT count(*) FROM PO_I"), (Rows{{"0"}})) << c.what;
    EXPECT_TRUE(InIncoming(file)) << c.what;
  }
}

TEST_F(ImportOrderTest, EveryMalformedFileFailsWithItsMessageAndChangesNothing) {
  // A header no case's file may touch. Checked after all cases, it shows that the appended DELETE
  // never ran as a statement of its own.
  const std::string victim = HqOrderNo();
  ordersToForget.push_back(victim);
  Exec(*hq.get(), "INSERT INTO PO_H (OrderNo, Status) VALUES (" + QuotStr(victim) + ", 'victim')");
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // "%" stands for the order number
    std::string raw;                 // bytes instead of lines
    std::string message, action;
    // Whether the new trace holds an INSERT, as it does when the database refused a statement.
    bool tracesStatement;
  };
  // The number counts lines from 1 over the whole file: "ends after field line" stops at 2, and "a
  // second statement" stops at 4.
  const std::string write = "資料庫寫入失敗,TableName = PO_H,行數=";
  const std::vector<Case> cases = {
      {"header after header",
       {"TABLECSV_PO_H", "TABLECSV_PO_I", "OrderNo", "'%'"},
       "",
       write + "3",
       "轉入PO檔",
       true},
      {"ends after header", {"TABLECSV_PO_H"}, "", write + "1", "轉入PO檔", false},
      {"ends after field line", {"TABLECSV_PO_H", "OrderNo"}, "", write + "2", "轉入PO檔", false},
      {"empty field line",
       {"TABLECSV_PO_H", "", "'%'"},
       "",
       "欄位定義行的格式錯誤,TableName = PO_H",
       "資料轉入",
       false},
      {"blank first data line",
       {"TABLECSV_PO_H", "OrderNo", ""},
       "",
       write + "3",
       "轉入PO檔",
       false},
      {"refused by the database",
       {"TABLECSV_PO_H", "OrderNo", "'%',1"},
       "",
       write + "3",
       "轉入PO檔",
       true},
      {"a second statement",
       {"TABLECSV_PO_H", "OrderNo", "'%'",
        "'%'); DELETE FROM PO_H WHERE OrderNo = ('" + victim + "'"},
       "",
       write + "4",
       "轉入PO檔",
       true},
      {"a column list that is no list",
       {"TABLECSV_PO_H", "OrderNo) SELECT 1; --", "'%'"},
       "",
       write + "3",
       "轉入PO檔",
       true},
      {"a line that is not CP950",
       {},
       "TABLECSV_PO_H\r\nOrderNo,CustName\r\n'%','\xFF\xFF'\r\n",
       write + "3",
       "轉入PO檔",
       false},
      // Neither an order nor the delete header: the order's rows must not go.
      {"an empty file", {}, "", "訂單檔沒有任何資料表,訂單號:% ,店代號:", "資料轉入", false},
      {"lines that are no order",
       {"<html>", "TABLE_PO_H", "OrderNo", "'%'"},
       "",
       "訂單檔沒有任何資料表,訂單號:% ,店代號:",
       "資料轉入",
       false},
  };
  for (const Case& c : cases) {
    const std::string order = HqOrderNo();
    ordersToForget.push_back(order);
    Exec(*hq.get(), "INSERT INTO PO_H (OrderNo, Status, CustName) VALUES (" + QuotStr(order) +
                        ", '舊', '舊客')");
    Exec(*hq.get(),
         "INSERT INTO PO_I (OrderNo, ItemName, ListNo) VALUES (" + QuotStr(order) + ", '舊品', 1)");
    const std::string file = "PO" + order + ".txt";
    // Replaces every "%" with the order number. The loop ends because HqOrderNo numbers contain no
    // "%".
    auto fill = [&](std::string s) {
      for (size_t p; (p = s.find('%')) != std::string::npos;) s.replace(p, 1, order);
      return s;
    };
    // Cases with no lines, the empty file among them, are written byte for byte from raw with Spit
    // rather than through WriteStoreFile.
    if (c.lines.empty()) {
      Spit(inDir + "/" + file, fill(c.raw));
    } else {
      std::vector<std::string> lines;
      for (const auto& l : c.lines) lines.push_back(fill(l));
      Put(file, lines);
    }
    const std::string traceBefore = Trace();

    EXPECT_FALSE(Import(file)) << c.what;
    // Whatever the fault in the file, the header and item that existed before it stay as they
    // were.
    EXPECT_EQ(OrderRows(*hq.get(), order), (Rows{{"舊", "舊客"}, {"舊品"}})) << c.what;
    EXPECT_TRUE(InIncoming(file)) << c.what;
    const std::string message = fill(c.message);
    EXPECT_EQ(APLog(file), Logged(Rows{{c.action, message, file}})) << c.what;
    const std::string traced = Trace().substr(traceBefore.size());
    EXPECT_NE(traced.find(message + ", 檔案: " + file + "\r\n"), std::string::npos) << c.what;
    // Only cases in which the database refused a statement find an INSERT in the trace.
    EXPECT_EQ(traced.find("INSERT INTO") != std::string::npos, c.tracesStatement)
        << c.what << traced;
  }
  // After every case has run, the victim still has its status.
  EXPECT_EQ(Query(*hq.get(), "SELECT Status FROM PO_H WHERE OrderNo = " + QuotStr(victim)),
            (Rows{{"victim"}}));
}

TEST_F(ImportOrderTest, PickUpFileMarksTheOrderAndReportsWithTheStoreId) {
  struct Case {
    // Covers 0, 1 or 2 headers. A missing or duplicated order is reported, yet the import still
    // returns true.
    int headers;  // PO_H rows of the order before the pick-up
    std::string message;
  };
  const Case cases[] = {
      {1, ""},
      {0, "更新訂單狀態時,訂單號不存在,訂單號:"},
      {2, "更新訂單為己取貨,但該訂單號重複,訂單號:"},
  };
  for (const Case& c : cases) {
    const std::string order = HqOrderNo();
    ordersToForget.push_back(order);
    for (int i = 0; i < c.headers; ++i)
      Exec(*hq.get(),
           "INSERT INTO PO_H (OrderNo, Status) VALUES (" + QuotStr(order) + ", '新訂單')");
    // The content is one line; the order number and the store id S9 come from the name, the store
    // from the part after "_".
    const std::string file = Put("PT" + order + "_S9.txt", {"never read"});

    EXPECT_TRUE(Import(file)) << c.headers;
    EXPECT_EQ(storeID, "S9");
    Rows marked =
        Query(*hq.get(), "SELECT Status, (UpdDate IS NOT NULL)::text FROM PO_H WHERE OrderNo = " +
                             QuotStr(order));
    // Rows(n, row) builds n copies: every header of the order is marked as picked up with an
    // update date, and there are none without a header.
    EXPECT_EQ(marked, Rows(c.headers, {"已取貨", "true"}));
    if (c.message.empty())
      EXPECT_TRUE(APLog(order).empty());
    else
      EXPECT_EQ(APLog(order), Logged(Rows{{"轉入PT檔", c.message + order, "S9"}}));
    // The backup goes under the store id taken from the name, even when the order was missing.
    EXPECT_TRUE(fs::exists(dir / "S9/" + file));
  }
}

TEST_F(ImportOrderTest, StoreIdThatIsNoDirectoryNameRefusesTheFile) {
  // The store ids here are "..", "0\1" and, in the pick-up name after "_", "..". Each would name a
  // parent or nested directory, and the import refuses each before assigning an order number.
  for (const std::string file : {"PO240131S..-2.txt", "PO240131S0\\1-2.txt", "PT0001_...txt"}) {
    Put(file, OrderFile("240131S..-2", ".."));
    EXPECT_FALSE(Import(file)) << file;
    EXPECT_EQ(orderNo, "unset");
    EXPECT_TRUE(InIncoming(file)) << file;
  }
  // No header reached headquarters, and nothing was written above the backup root.
  EXPECT_EQ(Query(*hq.get(), "SELECT count(*) FROM PO_H WHERE OrderNo = '240131S..-2'"),
            (Rows{{"0"}}));
  EXPECT_FALSE(fs::exists(dir / "../PO240131S..-2.txt"));
}

TEST_F(ImportOrderTest, NothingToImportIsAQuietFalse) {
  // A delete file that must stay in incoming, because no import below gets far enough to read it.
  const std::string file = Put("PO" + HqOrderNo() + ".txt", {"TABLECSV_DELETE"});
  const std::string missingDir = dir / "nowhere";
  // An empty, a blank and a missing OrderDir each end the import with false.
  for (const std::string& setting : {std::string(""), std::string("  "), missingDir}) {
    state.settings.OrderDir = setting;
    EXPECT_FALSE(Import(file));
  }
  state.settings.OrderDir = inDir;
  // A file that is not in incoming, then an empty name.
  EXPECT_FALSE(Import("PO_gone.txt"));
  EXPECT_FALSE(Import(""));
  // None of these refusals assigns the outputs or writes to the trace.
  EXPECT_EQ(storeID, "unset");
  EXPECT_EQ(orderNo, "unset");
  EXPECT_TRUE(InIncoming(file));
  EXPECT_EQ(Trace(), "");
}

TEST_F(ImportOrderTest, UnexpectedErrorMovesTheFileIntoTheProgramDirectory) {
  const std::string order = HqOrderNo();
  const std::string file = Put("PO" + order + ".txt", OrderFile(order, ""));
  // Headquarters answers, yet refuses the status query: a PO_H without
  // Status comes first on the search path.
  const std::string schema = Unique("nostatus");
  // The private PO_H has only OrderNo and comes first on the search path, so the import's status
  // query fails while the connection stays up.
  Exec(*hq.get(),
       "CREATE SCHEMA " + schema + "; CREATE TABLE " + schema + ".PO_H (OrderNo varchar(16))");
  Exec(*hq.get(), "SET search_path = " + schema + ", public");
  EXPECT_FALSE(Import(file));
  // The unexpected error is logged under the import's procedure name, and the file moves into the
  // root directory dir.
  EXPECT_NE(ErrLog().find("fmTovrak_ImportOrder"), std::string::npos);
  EXPECT_FALSE(InIncoming(file));
  EXPECT_TRUE(fs::exists(dir / file));

  // A file of that name already there: this one stays where it is.
  Put(file, {"again"});
  // A file of that name is already in dir, so this one stays in incoming and the two contents
  // differ.
  EXPECT_FALSE(Import(file));
  EXPECT_TRUE(InIncoming(file));
  EXPECT_NE(Slurp(dir / file), Slurp(inDir + "/" + file));
  Exec(*hq.get(), "SET search_path = public; DROP SCHEMA " + schema + " CASCADE");
}

TEST_F(ImportOrderTest, ALostDatabaseLeavesTheFileWaitingForTheReconnection) {
  const std::string order = HqOrderNo();
  const std::string file = Put("PO" + order + ".txt", OrderFile(order, ""));
  // With the connection closed the import fails, but unlike the refused query above, the file
  // stays in incoming for a later pass.
  hq.get()->Close();
  EXPECT_FALSE(Import(file));
  EXPECT_NE(ErrLog().find("fmTovrak_ImportOrder"), std::string::npos);
  EXPECT_TRUE(InIncoming(file));
  EXPECT_FALSE(fs::exists(dir / file));
}

TEST_F(ImportOrderTest, BackupFallsBackToLogWhenTheStoreDirectoryCannotBeMade) {
  const std::string order = HqOrderNo();
  ordersToForget.push_back(order);
  // The store id S8 comes from the part of the name after "_".
  const std::string file = Put("PO" + order + "_S8.txt", {"TABLECSV_DELETE"});
  // A plain file named S8 blocks the store's backup directory, so the backup goes into dir/LOG,
  // created on the next line.
  Spit(dir / "S8", "a file where the directory would go");
  fs::create_directory(dir / "LOG");
  ASSERT_TRUE(Import(file));
  EXPECT_TRUE(fs::exists(dir / "LOG/" + file));
  EXPECT_FALSE(InIncoming(file));
}

}  // namespace
}  // namespace tovrak::test
