/*
 * Makes sure the order tables PO_H and PO_I exist on a connection and builds their creation
 * statements for either dialect. The columns of each table and dialect are kept as data, and
 * SqlServerCreate or PostgresColumns turns a list into CREATE TABLE text with an RNo key first.
 * CheckTable probes the table, creates it only when the probe fails, then tries each index, each
 * statement through TryGuarded under its own name. UseSqlServer picks the dialect from the
 * connection itself.
 */
#include "orders/order_tables.h"

#include "db/connection.h"
#include "db/guarded.h"
#include "orders/order_statements.h"

namespace tovrak {

namespace {

// A column's name and type text exactly as they go into CREATE TABLE; both point at string
// literals.
struct Column {
  const char* name;
  const char* type;
};

// SQL Server: every column after RNo, in table order.
const std::vector<Column> kPO_HSqlServer = {
    {"SourceID", "nvarchar (12)"},
    {"OrderType", "nvarchar (4)"},
    {"OrderNo", "nvarchar (20)"},
    {"OrderDate", "datetime"},
    {"AreaCode", "nvarchar (10)"},
    {"CustName", "nvarchar (20)"},
    {"VIPNo", "nvarchar (16)"},
    {"Addr", "nvarchar (60)"},
    {"TEL1", "nvarchar (15)"},
    {"TEL2", "nvarchar (15)"},
    {"UBNo", "nvarchar (10)"},
    {"INVCustName", "nvarchar (20)"},
    {"INVType", "nvarchar (10)"},
    {"PayType", "nvarchar (10)"},
    {"ShipDate", "datetime"},
    {"ShipTime", "nvarchar (10)"},
    {"ShipCustName", "nvarchar (20)"},
    {"ShipAddr", "nvarchar (60)"},
    {"ShipTerm", "nvarchar (10)"},
    {"ShipTEL1", "nvarchar (15)"},
    {"ShipTEL2", "nvarchar (15)"},
    {"Discount", "nvarchar (4)"},
    {"MiscAmt", "money"},
    {"Amt", "money"},
    {"Remark", "nvarchar (40)"},
    {"INVMark", "nvarchar (12)"},
    {"PayedAmt", "money"},
    {"ClearMark", "nvarchar (1)"},
    {"Status", "nvarchar (10)"},
    {"POSID", "nvarchar (20)"},
    {"UserID", "nvarchar (20)"},
    {"UpdUserID", "nvarchar (40)"},
    {"StoreID", "nvarchar (12)"},
    {"FileDate", "datetime"},
    {"UpdDate", "datetime"},
};

// As for PO_H, the list order becomes the column order of the created item table, after RNo.
const std::vector<Column> kPO_ISqlServer = {
    {"SourceID", "nvarchar (12)"},
    {"OrderType", "nvarchar (4)"},
    {"OrderNo", "nvarchar (16)"},
    {"OrderDate", "datetime"},
    {"AreaCode", "nvarchar (10)"},
    {"ShipDate", "datetime"},
    {"ShipTime", "nvarchar (10)"},
    {"PayType", "nvarchar (10)"},
    {"ListNo", "int"},
    {"TypeNo", "int"},
    {"TypeName", "nvarchar (40)"},
    {"ItemName", "nvarchar (40)"},
    {"Price", "money"},
    {"PriceType", "nvarchar (1)"},
    {"PriceCap", "nvarchar (8)"},
    {"Qty", "int"},
    {"Amt", "money"},
    {"KPType", "nvarchar (4)"},
    {"ItemType", "nvarchar (2)"},
    {"ItemCode", "nvarchar (20)"},
    {"DelMark", "nvarchar (20)"},
    {"Remark", "nvarchar (40)"},
    {"POSID", "nvarchar (20)"},
    {"UserID", "nvarchar (20)"},
    {"UpdUserID", "nvarchar (40)"},
    {"StoreID", "nvarchar (12)"},
    {"FileDate", "datetime"},
    {"UpdDate", "datetime"},
};

// PostgreSQL: narrower SourceID, OrderNo and ShipTime in PO_H, Remark after
// Status; the two time stamps are the ones that say NULL.
const std::vector<Column> kPO_HPostgres = {
    {"SourceID", "varchar (4)"},
    {"OrderType", "varchar (4)"},
    {"OrderNo", "varchar (16)"},
    {"OrderDate", "date"},
    {"AreaCode", "varchar (10)"},
    {"CustName", "varchar (20)"},
    {"VIPNo", "varchar (16)"},
    {"Addr", "varchar (60)"},
    {"TEL1", "varchar (15)"},
    {"TEL2", "varchar (15)"},
    {"UBNo", "varchar (10)"},
    {"INVCustName", "varchar (20)"},
    {"INVType", "varchar (10)"},
    {"PayType", "varchar (10)"},
    {"ShipDate", "date"},
    {"ShipTime", "varchar (6)"},
    {"ShipCustName", "varchar (20)"},
    {"ShipAddr", "varchar (60)"},
    {"ShipTerm", "varchar (10)"},
    {"ShipTEL1", "varchar (15)"},
    {"ShipTEL2", "varchar (15)"},
    {"Discount", "varchar (4)"},
    {"MiscAmt", "numeric(15,4)"},
    {"Amt", "numeric(15,4)"},
    {"INVMark", "varchar (12)"},
    {"PayedAmt", "numeric(15,4)"},
    {"ClearMark", "varchar (1)"},
    {"Status", "varchar (10)"},
    {"Remark", "varchar (40)"},
    {"POSID", "varchar (20)"},
    {"UserID", "varchar (20)"},
    {"UpdUserID", "varchar (40)"},
    {"StoreID", "varchar (12)"},
    {"filedate", "timestamp NULL"},
    {"upddate", "timestamp NULL"},
};

// The item columns for PostgreSQL; the last two carry " NULL" in their type, which PostgresColumns
// checks when choosing the separator.
const std::vector<Column> kPO_IPostgres = {
    {"SourceID", "varchar (12)"},   {"OrderType", "varchar (4)"},
    {"OrderNo", "varchar (16)"},    {"OrderDate", "date"},
    {"AreaCode", "varchar (10)"},   {"ShipDate", "date"},
    {"ShipTime", "varchar (6)"},    {"PayType", "varchar (10)"},
    {"ListNo", "integer"},          {"TypeNo", "integer"},
    {"TypeName", "varchar (40)"},   {"ItemName", "varchar (40)"},
    {"Price", "numeric(15,4)"},     {"PriceType", "varchar (1)"},
    {"PriceCap", "varchar (8)"},    {"Qty", "integer"},
    {"Amt", "numeric(15,4)"},       {"KPType", "varchar (4)"},
    {"ItemType", "varchar (2)"},    {"ItemCode", "varchar (20)"},
    {"DelMark", "varchar (20)"},    {"Remark", "varchar (40)"},
    {"POSID", "varchar (20)"},      {"UserID", "varchar (20)"},
    {"UpdUserID", "varchar (40)"},  {"StoreID", "varchar (12)"},
    {"filedate", "timestamp NULL"}, {"upddate", "timestamp NULL"},
};

// RNo is an identity key starting at 1; each listed column follows as nullable, and the primary
// key constraint is named after the table, e.g. PKey_PO_H.
std::string SqlServerCreate(const std::string& table, const std::vector<Column>& columns) {
  std::string sql = "CREATE TABLE " + table + " ( RNo int IDENTITY (1, 1) NOT NULL ";
  for (const Column& c : columns) sql += std::string(" , ") + c.name + " " + c.type + "  NULL ";
  return sql + " , CONSTRAINT [PKey_" + table + "] PRIMARY KEY ([RNo]))";
}

// Returns only the column part; the caller wraps it in CREATE TABLE ( ... ).
std::string PostgresColumns(const std::vector<Column>& columns) {
  std::string sql = " RNo serial PRIMARY KEY ,";
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string type = columns[i].type;
    // The last column gets no separator, so the caller's closing parenthesis ends the list
    // directly.
    const bool last = i + 1 == columns.size();
    // "varchar (4)" is followed by an empty NULL word: " SourceID varchar (4)  ,"
    const bool saysNull = type.ends_with(" NULL");
    sql += std::string(" ") + columns[i].name + " " + type;
    if (last) break;
    // A type ending in " NULL" gets a single space before the comma, e.g. " filedate timestamp
    // NULL ,".
    sql += saysNull ? " ," : "  ,";
  }
  return sql;
}

// The text is the same in both dialects; a two-column index passes "ShipDate, ShipTime" as
// columns.
std::string IndexStatement(const std::string& name, const std::string& table,
                           const std::string& columns) {
  return " CREATE  INDEX " + name + " ON " + table + "(" + columns + ")";
}

// A successful probe returns true at once, so an existing table is never created or altered. A
// failed creation returns false before any index is tried. Failed indexes are ignored, so true can
// mean the table exists without some of its indexes. The catch turns any exception that escapes
// into false.
bool CheckTable(Connection& conn, const std::string& table, const std::string& create,
                const std::vector<std::string>& indexes) {
  try {
    // Each step runs under its own guard name, and its bool result alone decides the path.
    if (TryGuarded(conn, "tovrak_check_probe", [&] { conn.Execute(OrderTableProbe(table)); }))
      return true;
    if (!TryGuarded(conn, "tovrak_check_create", [&] { conn.Execute(create); })) return false;
    for (const std::string& index : indexes)
      TryGuarded(conn, "tovrak_check_index",
                 [&] { conn.Execute(index); });  // a failed index is no failure
    return true;
  } catch (...) {
    return false;
  }
}

// Any dialect type other than "PG_SQL", an empty or unknown one included, counts as SQL Server.
bool UseSqlServer(const Connection& conn) { return conn.Dialect().type != "PG_SQL"; }

}  // namespace

std::string CreatePO_HStatement(bool sqlServer) {
  if (sqlServer) return SqlServerCreate("PO_H", kPO_HSqlServer);
  return "CREATE TABLE PO_H (" + PostgresColumns(kPO_HPostgres) + " )";
}

std::string CreatePO_IStatement(bool sqlServer) {
  if (sqlServer) return SqlServerCreate("PO_I", kPO_ISqlServer);
  return " CREATE TABLE PO_I (" + PostgresColumns(kPO_IPostgres) + ")";
}

// CheckTable tries these in this order, and one that fails does not stop the next.
std::vector<std::string> PO_HIndexStatements() {
  return {
      IndexStatement("idx_PO_H_ArerCode", "PO_H", "AreaCode"),
      IndexStatement("idx_PO_H_CustName", "PO_H", "CustName"),
      IndexStatement("idx_PO_H_INVType", "PO_H", "INVType"),
      IndexStatement("idx_PO_H_OrderDate", "PO_H", "OrderDate"),
      IndexStatement("idx_PO_H_OrderNo", "PO_H", "OrderNo"),
      IndexStatement("idx_PO_H_OrderType", "PO_H", "OrderType"),
      IndexStatement("idx_PO_H_PayType", "PO_H", "PayType"),
      IndexStatement("idx_PO_H_SlipTime", "PO_H", "ShipDate, ShipTime"),
      IndexStatement("idx_PO_H_SourceID", "PO_H", "SourceID"),
      IndexStatement("idx_PO_H_VIPNo", "PO_H", "VIPNo"),
  };
}

std::vector<std::string> PO_IIndexStatements() {
  return {
      IndexStatement("PO_I_Idx_AreaCode", "PO_I", "AreaCode"),
      IndexStatement("PO_I_Idx_ItemName", "PO_I", "ItemName"),
      IndexStatement("PO_I_Idx_OrderDate", "PO_I", "OrderDate"),
      IndexStatement("PO_I_Idx_OrderNo", "PO_I", "OrderNo"),
      IndexStatement("PO_I_Idx_OrderType", "PO_I", "OrderType"),
      IndexStatement("PO_I_Idx_ShipTime", "PO_I", "ShipDate, ShipTime"),
      IndexStatement("PO_I_Idx_SourceID", "PO_I", "SourceID"),
      IndexStatement("PO_I_Idx_StoreID", "PO_I", "StoreID"),
      IndexStatement("PO_I_Idx_KPType", "PO_I", "KPType"),
  };
}

// The dialect is read from conn itself, so the statement matches the server it runs on.
bool CheckPO_H(Connection& conn) {
  return CheckTable(conn, "PO_H", CreatePO_HStatement(UseSqlServer(conn)), PO_HIndexStatements());
}

bool CheckPO_I(Connection& conn) {
  return CheckTable(conn, "PO_I", CreatePO_IStatement(UseSqlServer(conn)), PO_IIndexStatements());
}

}  // namespace tovrak
