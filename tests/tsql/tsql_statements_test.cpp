// Every kind of statement the program sends to a SQL Server, built with the
// SQL Server dialect and written to one file (a JSON object per line, its
// kind and its text) that tsql_parse hands to a T-SQL parser. No SQL Server
// runs here: this is how its statements are checked beyond their text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/global_settings.h"
#include "base/text.h"
#include "board/store_board.h"
#include "db/app_log.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/headquarters.h"
#include "db/hq_connection.h"
#include "db/lease_life.h"
#include "db/params.h"
#include "db/same_database.h"
#include "db/server_text.h"
#include "db/service_lease.h"
#include "db/store_connections.h"
#include "format/literal.h"
#include "format/table_reader.h"
#include "format/table_text.h"
#include "loaders/cust_file.h"
#include "loaders/loader_statements.h"
#include "orders/order_statements.h"
#include "orders/order_tables.h"
#include "orders/transfer_book.h"

namespace tovrak {
namespace {

namespace fs = std::filesystem;

// The dialect a "Provider=SQLOLEDB" connection is given when it opens.
const SqlDialect& SqlServer() {
  // Built once, on the first call. TheDialectIsSqlServers checks the result: type "MS_SQL" and
  // getDate() for the current time.
  static const SqlDialect d = DialectFor(
      "SQLOLEDB", "Provider=SQLOLEDB;data source=H;initial catalog=ZHQ;User ID=KBHX;Password=x;");
  return d;
}

// The statements collected by all cases, each distinct text once, written
// when the test program ends.
class Corpus : public ::testing::Environment {
 public:
  // The set keeps only the first kind given for a text, so a later identical text under another
  // kind is dropped. rows_ keeps insertion order, so the file follows the order in which the cases
  // added statements.
  static void Add(const std::string& kind, const std::string& sql) {
    if (texts_.insert(sql).second) rows_.push_back({kind, sql});
  }
  // Runs once after every test, as a global environment. The file is truncated so that each run
  // writes a fresh corpus.
  void TearDown() override {
    std::ofstream out(TOVRAK_TSQL_CORPUS, std::ios::binary | std::ios::trunc);
    for (const auto& [kind, sql] : rows_)
      out << "{\"kind\": " << Json(kind) << ", \"sql\": " << Json(sql) << "}\n";
    // An ASSERT in TearDown marks the whole run failed when the write did not succeed.
    ASSERT_TRUE(out.good()) << TOVRAK_TSQL_CORPUS;
  }

 private:
  static std::string Json(const std::string& s) {
    std::string j = "\"";
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') {
        j += '\\';
        j += static_cast<char>(c);
      } else if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        j += buf;
      } else {
        j += static_cast<char>(c);
      }
    }
    return j + "\"";
  }
  // Inline statics let Add work without a Corpus instance, from any case in any order.
  static inline std::set<std::string> texts_;
  static inline std::vector<std::pair<std::string, std::string>> rows_;
};

// gtest takes ownership of the environment. Initialising this constant registers it before any
// test runs.
[[maybe_unused]] const auto* const kCorpus = ::testing::AddGlobalTestEnvironment(new Corpus);

void Add(const std::string& kind, const std::string& sql) { Corpus::Add(kind, sql); }

// The store files of the golden cases, as the stores send them.
std::vector<fs::path> StoreFiles(const std::string& importer) {
  std::vector<fs::path> files;
  // Each subfolder of the importer's fixtures that has an "in" folder is one golden case; every
  // file in that "in" folder is collected.
  for (const auto& c : fs::directory_iterator(fs::path(TOVRAK_FIXTURES_DIR) / importer))
    if (fs::is_directory(c.path() / "in"))
      for (const auto& f : fs::directory_iterator(c.path() / "in")) files.push_back(f.path());
  // Sorting makes the corpus order independent of directory listing order.
  std::sort(files.begin(), files.end());
  // An empty list means no fixture file statements for this importer, so the case fails but goes
  // on.
  EXPECT_FALSE(files.empty()) << importer;
  return files;
}

// The row statements (and, for the loaders, the ODBC bulk inserts) of every
// section of a store file whose names and values pass the checks: only
// those ever reach a server.
void AddSections(const std::string& kind, const fs::path& file, bool bulk) {
  TableReader in(file.string());
  ASSERT_TRUE(in.ok()) << file;
  std::string table, columns, line;
  std::vector<BulkRow> rows;
  // Emits one bulk insert for the rows gathered under the current table, then clears them. It runs
  // at every section header and once at the end.
  auto flush = [&] {
    if (bulk && !rows.empty())
      Add(kind + " bulk", BulkInsertText(true, table, SplitCommas(columns), rows, 0, rows.size()));
    rows.clear();
  };
  try {
    while (in.Next(line)) {
      if (IsFileDateLine(line)) continue;
      // A header's next line is its column list. If the table name or the columns fail the
      // plain-name checks, the table is cleared, so every line of that section is skipped.
      if (IsSectionHeader(line)) {
        flush();
        table = TextAfterSeparator(line);
        // A header at the end of the file has no column list, so reading stops.
        if (!in.Next(columns)) break;
        if (!IsPlainTableName(table) || !IsPlainColumnList(columns)) table.clear();
        continue;
      }
      if (table.empty() || line.empty()) continue;
      const std::vector<std::string> values = DataLineValues(line);
      BulkRow row;
      bool plain = true;
      // One value that is not a literal makes the whole line give neither a row statement nor a
      // bulk row.
      for (const std::string& v : values) {
        const auto lit = ParseLiteral(v);
        plain = plain && lit;
        // A NULL literal becomes an empty optional in the bulk row; any other literal keeps its
        // text.
        if (lit)
          row.push_back(lit->kind == Literal::Kind::Null ? std::nullopt
                                                         : std::optional<std::string>(lit->text));
      }
      if (!plain) continue;
      Add(kind, RowStatement(QuoteName(true, table), QuoteNameList(true, columns), values));
      rows.push_back(std::move(row));
    }
  } catch (const Error&) {
    // a line that is not CP950 text ends what the server is sent of the file
  }
  // This also runs after an Error stops the reading, so rows read before that still get their bulk
  // insert.
  flush();
}

TEST(TsqlStatements, TheDialectIsSqlServers) {
  EXPECT_EQ(SqlServer().type, "MS_SQL");
  EXPECT_EQ(SqlServer().now, "getDate()");
}

TEST(TsqlStatements, Database) {
  const SqlDialect& d = SqlServer();
  Add("factory list", kFactoryListQuery);
  Add("headquarters probe", kHeadquartersProbe);
  Add("last identity", d.newIdSql);
  Add("parameter read", ParamQuery(d, "LastFileDate"));
  Add("parameter update", ParamUpdate(d, "LastFileDate", "2024/01/31, O'Neil"));
  Add("parameter insert", ParamInsert(d, "LastFileDate", "2024/01/31, O'Neil"));
  Add("table probe", TableProbe(true, "VCARDLOG"));
  Add("table probe", TableProbe(true, "Order  "));  // a keyword, with a header's spaces
  GlobalSettings.ComputerName = "HQPC";
  Add("application log", APLogStatement(d, "op1", "Tovrak", "StoreMenu", "載入OK", std::nullopt));
  Add("application log with remark",
      APLogStatement(d, "op1", "Tovrak", "轉入PO檔", "a,b\r\nc's", "PO240131S001-1.txt"));
  // Each savepoint name gets both its savepoint text and its rollback text.
  for (const char* sp : {"tovrak_table_probe", "tovrak_bulk_batch", "tovrak_cust_row"}) {
    Add("savepoint", SavepointText(true, sp));
    Add("rollback to savepoint", RollbackToSavepointText(true, sp));
  }
  const std::vector<BulkRow> rows = {{"S001", "2024/01/31", "12.5", std::nullopt},
                                     {"S001", "2024/01/31", "3", "O'Neil 蛋糕"}};
  Add("bulk insert",
      BulkInsertText(true, "SALE", {"StoreID", "OPDate", "Qty", "Remark"}, rows, 0, rows.size()));
  // The range 1 to 2 builds the insert from the second row alone: the one with a quote and Chinese
  // text.
  Add("bulk insert one row",
      BulkInsertText(true, "SALE", {"StoreID", "OPDate", "Qty", "Remark"}, rows, 1, 2));
  // The table and column names here are all T-SQL keywords.
  Add("bulk insert",
      BulkInsertText(true, "Order", {"Desc", "Key", "User"}, {{"a", "b", "c"}}, 0, 1));
  Add("same database", kSqlServerIdentityQuery);
}

// The lease of the incoming directory and the store board.
TEST(TsqlStatements, Service) {
  const SqlDialect& d = SqlServer();
  // The same key is used by every lease statement below.
  const std::int64_t key = LeaseKey("/srv/FTPDir/StoreDD");
  Add("lease taken", TakeLeaseSql(d, key));
  Add("lease released", ReleaseLeaseSql(d, key));
  const std::string holder = "HQ-SRV1:4242:0badcafe";
  Add("lease row written", WriteLeaseRowSql(d, key, "/srv/FTPDir/StoreDD", holder));
  Add("lease sign of life", BeatLeaseSql(d, key, 57, holder));
  Add("lease session", SessionStartSql(d));
  Add("lease row read", ReadLeaseRowSql(d, key));
  Add("lease silent holder ended",
      EndSilentHolderSql(d, key, {holder, 57, "2024-01-31 13:45:07.123"}));
  Add("lease own earlier session ended",
      EndOwnEarlierSessionSql(d, key, 57, "2024-01-31 13:40:00.000"));
  Add("store board", StoreBoardSql(d, DateTime{2024, 1, 31, 0, 0, 0}));
  Add("store due times exist", StoreDueTimeExistsSql(d));
  Add("store due times", kStoreDueTimesSql);
}

TEST(TsqlStatements, Loaders) {
  const SqlDialect& d = SqlServer();
  Add("daily data delete", DailyDelete(d, true, "VCARDLOG", "S001", "20240131"));
  Add("daily data delete", DailyDelete(d, true, "SALE", "S001", "2024/01/31"));
  Add("daily data delete", DailyDelete(d, true, "SALE", "S001", "not a date"));  // NULL
  // A lower-case keyword as the table name.
  Add("daily data delete", DailyDelete(d, true, "order", "S001", "2024/01/31"));
  Add("column types probe", ColumnTypesProbe(true, "SALE", {"StoreID", "OPDate", "Qty"}));
  Add("column types probe", ColumnTypesProbe(true, "Order", {"Desc", "Key", "Select"}));
  Add("menu table emptied", EmptyTable(true, "MENU"));
  Add("menu table emptied", EmptyTable(true, "Table"));
  // Names that are T-SQL keywords, as a store's file may give them.
  Add("daily data row", RowStatement(QuoteName(true, "order"), QuoteNameList(true, "Desc,Key,n"),
                                     {"'a'", "NULL", "3.5"}));
  Add("customer row", CustInsert(d, true, {"CustNo", "Desc", "Percent"}, {"'C001'", "'x'", "1"}));
  Add("customers emptied", kEmptyCust);
  // The daily and menu fixtures add row statements and bulk inserts. The order fixtures below add
  // row statements only.
  for (const fs::path& f : StoreFiles("daily")) AddSections("daily data row", f, true);
  for (const fs::path& f : StoreFiles("menu")) AddSections("store menu row", f, true);

  // The customer file: a header of names, then lines of values.
  for (const fs::path& f : StoreFiles("cust")) {
    TableReader in(f.string());
    std::string header, line;
    try {
      // A file without even a header line gives no statements; continue moves on to the next file.
      if (!in.Next(header)) continue;
      std::vector<std::string> names;
      bool plain = true;
      for (const std::string& name : SplitCommas(header)) {
        // Names are unquoted before the identifier check. One name that fails the check skips
        // every row of that file.
        names.push_back(StripQuotes(name));
        plain = plain && IsPlainIdentifier(names.back());
      }
      while (plain && in.Next(line)) {
        std::vector<std::string> literals;
        // An empty line, or any piece that does not convert to a SQL literal, leaves the line out.
        bool ok = !line.empty();
        for (const std::string& piece : SplitCommas(line)) {
          literals.push_back(ConvertCustPiece(piece));
          ok = ok && IsSqlLiteral(literals.back());
        }
        if (ok) Add("customer row", CustInsert(d, true, names, literals));
      }
    } catch (const Error&) {
      // a line that is not CP950 text is refused before any statement
    }
  }
}

TEST(TsqlStatements, Orders) {
  const SqlDialect& d = SqlServer();
  Add("store of an order", StoreCompNoQuery("S001"));
  Add("order status", OrderStatusQuery("240131S001-1"));
  Add("order items deleted", DeleteOrderItems("240131S001-1"));
  Add("order deleted", DeleteOrderHeader("240131S001-1"));
  Add("order rows stamped", StampOrderRows(d, true, "PO_I", "240131S001-1"));
  Add("order rows stamped", StampOrderRows(d, true, "Order", "240131S001-1"));
  Add("order changed after shipping", MarkChangedAfterShipping("240131S001-1"));
  Add("order picked up", MarkPickedUp(d, "240131S001-1"));
  for (const char* table : {"PO_H", "PO_I"}) Add("order table probe", OrderTableProbe(table));
  Add("order header table created", CreatePO_HStatement(true));
  Add("order items table created", CreatePO_IStatement(true));
  for (const std::string& s : PO_HIndexStatements()) Add("order header index", s);
  for (const std::string& s : PO_IIndexStatements()) Add("order items index", s);
  for (const fs::path& f : StoreFiles("orders")) AddSections("order row", f, false);

  ProdPlanRow plan;
  plan.OrderNo = "P240201S1";
  plan.BatchID = "1";
  plan.OrderDate = "2024/02/01";
  plan.TypeNo = 3;
  plan.ItemName = "O'Neil 蛋糕";
  plan.FactoryID = "F1";
  plan.Qty = 2;
  plan.StoreID = "S001";
  Add("delivery plan row", ProdPlanInsert(d, plan));
  // Cleared so that the same plan row is added again without a ship date.
  plan.OrderDate.clear();  // no ship date: NULL
  Add("delivery plan row", ProdPlanInsert(d, plan));
  Add("factory of an item", FactoryQuery("S001", "蛋糕", 3));
  Add("order header", OrderHeaderQuery("240131S001-1"));
  Add("order items", OrderItemsQuery("240131S001-1"));
  Add("delivery plan deleted", DeletePlan(d, "2024/02/01", "S001", "1"));
  Add("delivery plan item", PlanItemQuery(d, "2024/02/01", "S001", "1", "蛋糕"));

  Add("ship terms", kShipTermsQuery);
  Add("sales summary deleted", DeleteOrderSum(d, "2024/01/31"));
  Add("orders summed", GroupingQuery(d, "2024/01/31", "'01','02'"));
  OrderSumRow sum;
  sum.StoreID = "ZHQ";
  sum.OPDate = "2024/01/31";
  sum.ItemCode = "A01";
  sum.ItemName = "蛋糕";
  sum.Price = "120.5";
  sum.Qty = "-3";
  sum.Amt = "";
  sum.Remark = "PO:S001";
  Add("sales summary row", OrderSumInsert(d, sum));

  const std::string holder = "HQ-SRV1:4242:0badcafe";
  Add("transfer day locked", TransferLockSql(d, "2024/01/31"));
  Add("transfer day owed", TransferOwedSql(d, "2024/01/31", holder));
  Add("transfer days owed", OwedTransfersSql(d));
  Add("transfer day state", TransferStatusSql(d, "2024/01/31"));
  Add("transfer day done", TransferDoneSql(d, "2024/01/31", holder, 2, "8.5", true));
  // This call differs from the one above only in its last argument.
  Add("transfer day done by hand", TransferDoneSql(d, "2024/01/31", holder, 2, "8.5", false));
  Add("transfer day failed", TransferErrorSql(d, "2024/01/31", holder, "08S01 O'Neil"));
}

}  // namespace
}  // namespace tovrak
