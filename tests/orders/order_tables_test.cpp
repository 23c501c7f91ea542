// The order tables: the statements of both dialects, and their creation in
// a store database that lacks them.
#include <gtest/gtest.h>

#include "db/hq_connection.h"
#include "orders/order_tables.h"
#include "orders_test_env.h"

namespace tovrak::test {
namespace {

// The SQL Server statements are only ever sent to SQL Server; here they are
// checked as the texts they are.
TEST(OrderTableStatements, SqlServerCreatesWithNamedKeys) {
  // The SQL Server text is compared whole, spacing included: RNo is an IDENTITY starting at 1 with
  // step 1, every other column is nullable, and the key is the named constraint PKey_PO_H on RNo.
  EXPECT_EQ(
      CreatePO_HStatement(true),
      "CREATE TABLE PO_H ( RNo int IDENTITY (1, 1) NOT NULL "
      " , SourceID nvarchar (12)  NULL  , OrderType nvarchar (4)  NULL  , OrderNo nvarchar (20)  "
      "NULL "
      " , OrderDate datetime  NULL  , AreaCode nvarchar (10)  NULL  , CustName nvarchar (20)  NULL "
      " , VIPNo nvarchar (16)  NULL  , Addr nvarchar (60)  NULL  , TEL1 nvarchar (15)  NULL "
      " , TEL2 nvarchar (15)  NULL  , UBNo nvarchar (10)  NULL  , INVCustName nvarchar (20)  NULL "
      " , INVType nvarchar (10)  NULL  , PayType nvarchar (10)  NULL  , ShipDate datetime  NULL "
      " , ShipTime nvarchar (10)  NULL  , ShipCustName nvarchar (20)  NULL  , ShipAddr nvarchar "
      "(60)  NULL "
      " , ShipTerm nvarchar (10)  NULL  , ShipTEL1 nvarchar (15)  NULL  , ShipTEL2 nvarchar (15)  "
      "NULL "
      " , Discount nvarchar (4)  NULL  , MiscAmt money  NULL  , Amt money  NULL "
      " , Remark nvarchar (40)  NULL  , INVMark nvarchar (12)  NULL  , PayedAmt money  NULL "
      " , ClearMark nvarchar (1)  NULL  , Status nvarchar (10)  NULL  , POSID nvarchar (20)  NULL "
      " , UserID nvarchar (20)  NULL  , UpdUserID nvarchar (40)  NULL  , StoreID nvarchar (12)  "
      "NULL "
      " , FileDate datetime  NULL  , UpdDate datetime  NULL "
      " , CONSTRAINT [PKey_PO_H] PRIMARY KEY ([RNo]))");
  // PO_I follows the same pattern with its own constraint PKey_PO_I; its OrderNo is nvarchar(16)
  // where PO_H's is nvarchar(20).
  EXPECT_EQ(
      CreatePO_IStatement(true),
      "CREATE TABLE PO_I ( RNo int IDENTITY (1, 1) NOT NULL "
      " , SourceID nvarchar (12)  NULL  , OrderType nvarchar (4)  NULL  , OrderNo nvarchar (16)  "
      "NULL "
      " , OrderDate datetime  NULL  , AreaCode nvarchar (10)  NULL  , ShipDate datetime  NULL "
      " , ShipTime nvarchar (10)  NULL  , PayType nvarchar (10)  NULL  , ListNo int  NULL "
      " , TypeNo int  NULL  , TypeName nvarchar (40)  NULL  , ItemName nvarchar (40)  NULL "
      " , Price money  NULL  , PriceType nvarchar (1)  NULL  , PriceCap nvarchar (8)  NULL "
      " , Qty int  NULL  , Amt money  NULL  , KPType nvarchar (4)  NULL "
      " , ItemType nvarchar (2)  NULL  , ItemCode nvarchar (20)  NULL  , DelMark nvarchar (20)  "
      "NULL "
      " , Remark nvarchar (40)  NULL  , POSID nvarchar (20)  NULL  , UserID nvarchar (20)  NULL "
      " , UpdUserID nvarchar (40)  NULL  , StoreID nvarchar (12)  NULL  , FileDate datetime  NULL "
      " , UpdDate datetime  NULL "
      " , CONSTRAINT [PKey_PO_I] PRIMARY KEY ([RNo]))");
}

// The PostgreSQL texts are pinned only at their start, one middle piece and their end; the columns
// as actually created are checked in the store-database test below.
TEST(OrderTableStatements, PostgresShapeAndIndexNames) {
  const std::string h = CreatePO_HStatement(false);
  // In this dialect RNo is serial PRIMARY KEY with no named constraint, and SourceID is
  // varchar(4).
  EXPECT_TRUE(h.starts_with("CREATE TABLE PO_H ( RNo serial PRIMARY KEY , SourceID varchar (4)  ,"))
      << h;
  // This piece fixes Remark between Status and POSID.
  EXPECT_NE(h.find(" Status varchar (10)  , Remark varchar (40)  , POSID varchar (20)  ,"),
            std::string::npos);
  EXPECT_TRUE(h.ends_with(" filedate timestamp NULL , upddate timestamp NULL )")) << h;
  const std::string i = CreatePO_IStatement(false);
  // The PO_I statement begins with a space, unlike PO_H's, and starts_with includes it.
  EXPECT_TRUE(
      i.starts_with(" CREATE TABLE PO_I ( RNo serial PRIMARY KEY , SourceID varchar (12)  ,"))
      << i;
  EXPECT_TRUE(i.ends_with(" upddate timestamp NULL)")) << i;

  // PO_H has ten index statements and PO_I nine; entry [7] of PO_H and [5] of PO_I each cover
  // ShipDate then ShipTime.
  ASSERT_EQ(PO_HIndexStatements().size(), 10u);
  EXPECT_EQ(PO_HIndexStatements().front(), " CREATE  INDEX idx_PO_H_ArerCode ON PO_H(AreaCode)");
  EXPECT_EQ(PO_HIndexStatements()[7],
            " CREATE  INDEX idx_PO_H_SlipTime ON PO_H(ShipDate, ShipTime)");
  ASSERT_EQ(PO_IIndexStatements().size(), 9u);
  EXPECT_EQ(PO_IIndexStatements()[5],
            " CREATE  INDEX PO_I_Idx_ShipTime ON PO_I(ShipDate, ShipTime)");
  EXPECT_EQ(PO_IIndexStatements().back(), " CREATE  INDEX PO_I_Idx_KPType ON PO_I(KPType)");
}

class OrderTablesTest : public OrdersTest {};

TEST_F(OrderTablesTest, CreatesMissingTablesWithIndexesInAStoreDatabase) {
  StoreDatabase db(hq, UniqueStoreID());
  auto conn = db.Open();
  // CheckPO_H and CheckPO_I choose their statements by this type, which the failed-creation test
  // below changes.
  ASSERT_EQ(conn->Dialect().type, "PG_SQL");  // taken from the provider when it opened
  // In the fresh database both tables are missing, so each check creates its table and indexes and
  // returns true.
  EXPECT_TRUE(CheckPO_H(*conn));
  EXPECT_TRUE(CheckPO_I(*conn));

  // PostgreSQL folds unquoted names to lower case, hence 'po_h' and the lower-case expected texts;
  // character_maximum_length is NULL for non-character types, so coalesce drops the parentheses,
  // giving "rno integer" but "sourceid character varying(4)".
  const std::string columns =
      "SELECT column_name || ' ' || data_type || coalesce('(' || character_maximum_length || ')', "
      "'') "
      "FROM information_schema.columns WHERE table_name = '%' ORDER BY ordinal_position";
  auto columnsOf = [&](const std::string& table) {
    std::string sql = columns;
    // The table name replaces the single '%' in the query text.
    sql.replace(sql.find('%'), 1, table);
    Rows rows = Query(*conn, sql);
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r[0]);
    return out;
  };
  const auto h = columnsOf("po_h");
  // 36 columns for PO_H and 29 for PO_I; the serial RNo shows as integer.
  ASSERT_EQ(h.size(), 36u);
  EXPECT_EQ(h[0], "rno integer");
  EXPECT_EQ(h[1], "sourceid character varying(4)");
  EXPECT_EQ(h[28], "status character varying(10)");
  EXPECT_EQ(h[29], "remark character varying(40)");  // between Status and POSID
  EXPECT_EQ(h[30], "posid character varying(20)");
  EXPECT_EQ(h[35], "upddate timestamp without time zone");
  const auto i = columnsOf("po_i");
  ASSERT_EQ(i.size(), 29u);
  EXPECT_EQ(i[1], "sourceid character varying(12)");

  // Primary-key indexes, which PostgreSQL names like po_h_pkey, are left out, so only the created
  // index statements are counted; the names are lower case and ordered, so every idx_po_h_ name
  // comes before the po_i_ ones.
  Rows indexes = Query(*conn,
                       "SELECT indexname FROM pg_indexes WHERE tablename IN ('po_h', 'po_i') "
                       "AND indexname NOT LIKE '%pkey' ORDER BY indexname");
  std::vector<std::string> names;
  for (auto& r : indexes) names.push_back(r[0]);
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "idx_po_h_arercode", "idx_po_h_custname", "idx_po_h_invtype", "idx_po_h_orderdate",
                "idx_po_h_orderno", "idx_po_h_ordertype", "idx_po_h_paytype", "idx_po_h_sliptime",
                "idx_po_h_sourceid", "idx_po_h_vipno", "po_i_idx_areacode", "po_i_idx_itemname",
                "po_i_idx_kptype", "po_i_idx_orderdate", "po_i_idx_orderno", "po_i_idx_ordertype",
                "po_i_idx_shiptime", "po_i_idx_sourceid", "po_i_idx_storeid"}));
  // Column order matters in a two-column index, so the definition must list shipdate before
  // shiptime.
  Rows slip = Query(*conn, "SELECT indexdef FROM pg_indexes WHERE indexname = 'idx_po_h_sliptime'");
  ASSERT_EQ(slip.size(), 1u);
  EXPECT_NE(slip[0][0].find("(shipdate, shiptime)"), std::string::npos);
}

TEST_F(OrderTablesTest, AnExistingTableIsOnlyProbed) {
  StoreDatabase db(hq, UniqueStoreID());
  auto conn = db.Open();
  // A one-column table stands in place before the check.
  Exec(*conn, "CREATE TABLE PO_H (OrderNo varchar(3))");
  // An existing PO_H makes the check return true while adding no columns and no indexes: the
  // counts stay 1 and 0.
  EXPECT_TRUE(CheckPO_H(*conn));
  EXPECT_EQ(
      Query(*conn, "SELECT count(*) FROM information_schema.columns WHERE table_name = 'po_h'"),
      (Rows{{"1"}}));
  EXPECT_EQ(Query(*conn, "SELECT count(*) FROM pg_indexes WHERE tablename = 'po_h'"),
            (Rows{{"0"}}));
}

TEST_F(OrderTablesTest, AFailedCreationSendsNoIndexAndLogsNothing) {
  StoreDatabase db(hq, UniqueStoreID());
  auto conn = db.Open();
  // The SQL Server statement is one PostgreSQL refuses.
  for (const char* dialect : {"MS_SQL", "SQL_DB", "ORACLE", "ACCESS"}) {
    // The dialect is changed on the open connection once per type, and both checks must return
    // false for each.
    SqlDialect d = conn->Dialect();
    d.type = dialect;
    conn->SetDialect(d);
    EXPECT_FALSE(CheckPO_H(*conn)) << dialect;
    EXPECT_FALSE(CheckPO_I(*conn)) << dialect;
  }
  // pg_class lists every relation, indexes included, so this count finds any index sent after a
  // refused creation.
  EXPECT_EQ(Query(*conn,
                  "SELECT count(*) FROM pg_class WHERE relname LIKE 'idx_po_h%' OR relname LIKE "
                  "'po_i_idx%'"),
            (Rows{{"0"}}));
  // A refused creation leaves the error log empty and raises no warning.
  EXPECT_EQ(ErrLog(), "");
  EXPECT_TRUE(ui.warnings.empty());
}

TEST_F(OrderTablesTest, InsideATransactionAMissingTableSpoilsNothing) {
  StoreDatabase db(hq, UniqueStoreID());
  auto conn = db.Open();
  // In PostgreSQL an error inside a transaction rejects every later statement until rollback, so
  // the insert and the commit returning row x show the failed probe left the transaction usable
  // and the new table in it.
  conn->BeginTrans();
  EXPECT_TRUE(CheckPO_H(*conn));  // the probe fails first
  Exec(*conn, "INSERT INTO PO_H (OrderNo) VALUES ('x')");
  conn->CommitTrans();
  EXPECT_EQ(Query(*conn, "SELECT OrderNo FROM PO_H"), (Rows{{"x"}}));
}

}  // namespace
}  // namespace tovrak::test
