/*
 * Builds the SQL texts the order routines send; each function only concatenates its arguments into
 * a statement and runs nothing. Text values go through QuotStr, dates through QuotDate with the
 * caller's dialect, and dialect.now supplies the server's time expression, so one row can yield
 * different text per dialect. WhereOrder and PlanCondition hold filters shared by several
 * statements, so a delete and the query or update that goes with it select the same rows.
 */
#include "orders/order_statements.h"

#include "db/dialect.h"
#include "db/server_text.h"
#include "format/literal.h"

namespace tovrak {

namespace {
// Shared by the status query, both deletes and both status updates, so they all match the same
// order number.
std::string WhereOrder(const std::string& orderNo) {
  return " Where OrderNO = " + QuotStr(orderNo);
}

// The plan key is ship date (stored as OrderDate), store and batch; DeletePlan and PlanItemQuery
// share it, so a plan's deletion covers exactly the rows the item query can find.
std::string PlanCondition(const SqlDialect& dialect, const std::string& shipDate,
                          const std::string& storeID, const std::string& batch) {
  return " where OrderDate = " + QuotDate(std::string_view(shipDate), dialect) +
         "   And StoreID = " + QuotStr(storeID) + "   And BatchID  = " + QuotStr(batch);
}
}  // namespace

std::string StoreCompNoQuery(const std::string& storeID) {
  return std::string("Select compno from Store ") + " Where StoreID = " + QuotStr(storeID);
}

std::string OrderStatusQuery(const std::string& orderNo) {
  return std::string("select status from po_H") + WhereOrder(orderNo);
}

std::string DeleteOrderItems(const std::string& orderNo) {
  return std::string("Delete from PO_I ") + WhereOrder(orderNo);
}

std::string DeleteOrderHeader(const std::string& orderNo) {
  return std::string("Delete from PO_H ") + WhereOrder(orderNo);
}

// sqlServer only decides how QuoteName wraps the table name; dialect.now goes in as an expression,
// so FileDate takes the server's clock.
std::string StampOrderRows(const SqlDialect& dialect, bool sqlServer, const std::string& table,
                           const std::string& orderNo) {
  return "Update " + QuoteName(sqlServer, table) + " Set FileDate = " + dialect.now +
         WhereOrder(orderNo);
}

// Unlike MarkPickedUp, this leaves UpdDate untouched.
std::string MarkChangedAfterShipping(const std::string& orderNo) {
  return std::string("Update PO_H") + " Set status = '已出貨*' " + WhereOrder(orderNo);
}

std::string MarkPickedUp(const SqlDialect& dialect, const std::string& orderNo) {
  return std::string("Update PO_H set Status = '已取貨' ") + " , UpdDate = " + dialect.now +
         WhereOrder(orderNo);
}

// The condition 1 <> 1 is never true, so no rows come back; the statement fails only when the
// table cannot be queried, which CheckTable uses as its existence test.
std::string OrderTableProbe(const std::string& table) {
  return "select * from " + table + " " + " Where 1 <> 1 ";
}

// Twelve columns against twelve values in the same order; TypeNo and Qty go in bare via
// std::to_string, OrderDate through QuotDate, FileDate as dialect.now.
std::string ProdPlanInsert(const SqlDialect& dialect, const ProdPlanRow& row) {
  return std::string("INSERT INTO PRODPLAN ( ") + " OrderNo, " + " BatchID, " + " OrderDate, " +
         " OrderTime, " + " TypeNo, " + " ItemName, " + " KPType, " + " FactoryID, " + " Qty, " +
         " Remark, " + " StoreID, " + " FileDate " + " ) VALUES ( " + QuotStr(row.OrderNo) + ", " +
         QuotStr(row.BatchID) + ", " + QuotDate(std::string_view(row.OrderDate), dialect) + ", " +
         QuotStr(row.OrderTime) + ", " + std::to_string(row.TypeNo) + ", " + QuotStr(row.ItemName) +
         ", " + QuotStr(row.KPType) + ", " + QuotStr(row.FactoryID) + ", " +
         std::to_string(row.Qty) + ", " + QuotStr(row.Remark) + ", " + QuotStr(row.StoreID) + ", " +
         dialect.now + ") ";
}

std::string FactoryQuery(const std::string& storeID, const std::string& itemName, long typeNo) {
  return std::string("Select FactoryID from ProdFSet ") + " Where StoreID = " + QuotStr(storeID) +
         "   and ItemName = " + QuotStr(itemName) + "   and TypeNO = " + std::to_string(typeNo);
}

std::string OrderHeaderQuery(const std::string& orderNo) {
  return std::string("Select * from PO_H ") + " Where orderno = " + QuotStr(orderNo);
}

std::string OrderItemsQuery(const std::string& orderNo) {
  return std::string("Select * from PO_I ") + " Where orderno = " + QuotStr(orderNo);
}

std::string DeletePlan(const SqlDialect& dialect, const std::string& shipDate,
                       const std::string& storeID, const std::string& batch) {
  return " Delete from prodplan " + PlanCondition(dialect, shipDate, storeID, batch);
}

std::string PlanItemQuery(const SqlDialect& dialect, const std::string& shipDate,
                          const std::string& storeID, const std::string& batch,
                          const std::string& itemName) {
  return "Select * from prodplan " + PlanCondition(dialect, shipDate, storeID, batch) +
         " and itemname =  " + QuotStr(itemName);
}

// A text that ParseLiteral classes as a Number comes back unchanged, so its digits are not
// reformatted; anything else goes through Val and NumberText. nullopt and "" both give "0".
std::string PlainNumber(const std::optional<std::string>& value) {
  if (!value || value->empty()) return "0";
  const auto literal = ParseLiteral(*value);
  if (literal && literal->kind == Literal::Kind::Number) return *value;
  return NumberText(Val(*value));
}

// Fourteen columns against fourteen values in the same order; Price, Qty and Amt pass through
// PlainNumber, so they go in unquoted and an empty one becomes 0.
std::string OrderSumInsert(const SqlDialect& dialect, const OrderSumRow& row) {
  return std::string("INSERT INTO ORDERSUM ( ") + " StoreID, " + " OPDate, " + " ItemCode, " +
         " KPType, " + " KPTypeDscp, " + " ItemName, " + " ItemType, " + " PriceType, " +
         " PriceCap, " + " Price, " + " Qty, " + " Amt, " + " Remark, " + " FileDate " +
         " ) VALUES ( " + QuotStr(row.StoreID) + ", " +
         QuotDate(std::string_view(row.OPDate), dialect) + ", " + QuotStr(row.ItemCode) + ", " +
         QuotStr(row.KPType) + ", " + QuotStr(row.KPTypeDscp) + ", " + QuotStr(row.ItemName) +
         ", " + QuotStr(row.ItemType) + ", " + QuotStr(row.PriceType) + ", " +
         QuotStr(row.PriceCap) + ", " + PlainNumber(row.Price) + ", " + PlainNumber(row.Qty) +
         ", " + PlainNumber(row.Amt) + ", " + QuotStr(row.Remark) + ", " + dialect.now + ") ";
}

// Removes only rows a transfer wrote for that OPDate (StoreID 'ZHQ', Remark starting 'PO:'), so
// other ORDERSUM rows of the day stay.
std::string DeleteOrderSum(const SqlDialect& dialect, const std::string& day) {
  return "delete from ordersum where opdate = " + QuotDate(std::string_view(day), dialect) +
         " and storeid = 'ZHQ' " + " and remark like 'PO:%' ";
}

// The day filters twice: item rows by their own shipdate, and through the subquery only orders
// whose header has that ship date, status other than '已取消' and a ship term in codes. Transfer
// calls this only with at least one code. HAVING drops groups whose quantities sum to 0.
std::string GroupingQuery(const SqlDialect& dialect, const std::string& day,
                          const std::string& codes) {
  return std::string(
             "select storeid , itemname, itemcode ,kptype,itemtype , price, pricetype, pricecap , "
             "sum(qty) as sumQty , sum(amt) as sumamt from po_i ") +
         " where shipdate =  " + QuotDate(std::string_view(day), dialect) + "   and orderno in ( " +
         "       select distinct orderno from po_h " +
         "       where shipdate = " + QuotDate(std::string_view(day), dialect) +
         "         and status <> '已取消' " + "         and shipterm in ( " + codes + " ) " +
         "       )  " +
         " group by storeid , itemname, itemcode ,kptype,itemtype , price, pricetype, pricecap " +
         " having sum(qty) <> 0 ";
}

}  // namespace tovrak
