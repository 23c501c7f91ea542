#include "orders/orders_to_sales.h"

#include "base/clock.h"
#include "base/date_format.h"
#include "base/errors.h"
#include "base/logs.h"
#include "base/sql_globals.h"
#include "base/text.h"
#include "base/ui_port.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "loaders/literal.h"
#include "orders/guarded.h"
#include "shell/main_model.h"

namespace tovrak {

namespace {

const char kCategory[] = "訂單轉銷售";

Connection& HQ() {
  if (!gCNT) throw Error(91, "Object variable or With block variable not set");
  return *gCNT;
}

// A number as the database gave it, kept exact; NULL counts as 0.
std::string PlainNumber(const std::optional<std::string>& value) {
  if (!value || value->empty()) return "0";
  const auto literal = ParseLiteral(*value);
  if (literal && literal->kind == Literal::Kind::Number) return *value;
  return NumberText(Val(*value));
}

std::string GroupingQuery(const std::string& day, const std::string& codes) {
  return std::string(
             "select storeid , itemname, itemcode ,kptype,itemtype , price, pricetype, pricecap , "
             "sum(qty) as sumQty , sum(amt) as sumamt from po_i ") +
         " where shipdate =  " + QuotDate(std::string_view(day)) + "   and orderno in ( " +
         "       select distinct orderno from po_h " + "       where shipdate = " +
         QuotDate(std::string_view(day)) + "         and status <> '已取消' " +
         "         and shipterm in ( " + codes + " ) " + "       )  " +
         " group by storeid , itemname, itemcode ,kptype,itemtype , price, pricetype, pricecap " +
         " having sum(qty) <> 0 ";
}

}  // namespace

bool ADD_ORDERSUM(OrderSumRow& row, Connection& conn) {
  try {
    gSQL = std::string("INSERT INTO ORDERSUM ( ") + " StoreID, " + " OPDate, " + " ItemCode, " + " KPType, " +
           " KPTypeDscp, " + " ItemName, " + " ItemType, " + " PriceType, " + " PriceCap, " + " Price, " +
           " Qty, " + " Amt, " + " Remark, " + " FileDate " + " ) VALUES ( " + QuotStr(row.StoreID) + ", " +
           QuotDate(std::string_view(row.OPDate)) + ", " + QuotStr(row.ItemCode) + ", " + QuotStr(row.KPType) +
           ", " + QuotStr(row.KPTypeDscp) + ", " + QuotStr(row.ItemName) + ", " + QuotStr(row.ItemType) + ", " +
           QuotStr(row.PriceType) + ", " + QuotStr(row.PriceCap) + ", " + PlainNumber(row.Price) + ", " +
           PlainNumber(row.Qty) + ", " + PlainNumber(row.Amt) + ", " + QuotStr(row.Remark) + ", " + gDBNow +
           ") ";
    long newID = 0;
    RunGuarded(conn, "tovrak_ordersum", [&] {
      conn.Execute(gSQL);
      Recordset rs = conn.Execute(gDBNewIDSQL);
      newID = static_cast<long>(Val(rs.Text(0)));
    });
    row.RNo = newID;
    return true;
  } catch (...) {
    ReportError("ADD_ORDERSUM", CurrentError());
    return false;
  }
}

void WritePO_Order(MainModel& model, std::optional<std::string> date) {
  Connection* hq = nullptr;
  try {
    const std::string day = date ? *date : FormatDate(GetClock().Now().AddDays(-1), "YYYY/MM/DD");
    model.WriteFGLog(kCategory, "將" + day + "的訂單轉入銷售檔");
    Ui().ProcessEvents();

    hq = &HQ();
    gSQL = std::string("select code , dscp from xxcode ") + " where upper( codeType ) =  'SHIPTERM' " +
           " ORDER BY CODE ";
    Recordset terms = hq->Execute(gSQL);
    if (terms.Eof()) {
      const std::string message = "未設定任何送貨方式";
      model.WriteFGLog(kCategory, message);
      WriteLog(message);
      return;
    }
    std::string codes;
    for (; !terms.Eof(); terms.MoveNext()) {
      const std::string dscp = terms.Text("dscp");
      if (dscp == "外送" || dscp == "宅配") {
        if (!codes.empty()) codes += ",";
        codes += QuotStr(terms.Text("code"));
      }
      Ui().ProcessEvents();
    }
    if (codes.empty()) {
      const std::string message = "只處理送貨方式為宅配及外送的訂單(無指定的方式)";
      model.WriteFGLog(kCategory, message);
      WriteLog(message);
      Ui().ProcessEvents();
      return;
    }

    // The date's earlier transfer and the new one are replaced as a whole.
    hq->BeginTrans();
    gSQL = "delete from ordersum where opdate = " + QuotDate(std::string_view(day)) + " and storeid = 'ZHQ' " +
           " and remark like 'PO:%' ";
    hq->Execute(gSQL);
    Ui().ProcessEvents();

    OrderSumRow row;
    row.StoreID = "ZHQ";
    row.OPDate = day;
    gSQL = GroupingQuery(day, codes);
    Recordset groups = hq->Execute(gSQL);
    double pieces = 0;
    long rows = 0;
    for (; !groups.Eof(); groups.MoveNext()) {
      row.ItemCode = groups.Text("itemcode");
      row.ItemName = groups.Text("itemname");
      row.ItemType = groups.Text("itemtype");
      row.KPType = groups.Text("kptype");
      row.Price = PlainNumber(groups.Value("price"));
      row.PriceCap = groups.Text("pricecap");
      row.PriceType = groups.Text("pricetype");
      row.Qty = PlainNumber(groups.Value("sumQty"));
      row.Amt = PlainNumber(groups.Value("sumamt"));
      row.Remark = "PO:" + groups.Text("storeid");
      // Only rows that are in the table count.
      if (ADD_ORDERSUM(row, *hq)) {
        ++rows;
        pieces += Val(row.Qty);
      }
      Ui().ProcessEvents();
    }
    hq->CommitTrans();

    const std::string message = "已將" + day + "的訂貨資料轉入銷售檔,總件數為:" + NumberText(pieces) +
                                ",筆數為:" + std::to_string(rows);
    WriteLog(message);
    model.WriteFGLog(kCategory, message);
  } catch (...) {
    const ErrorInfo err = CurrentError();
    if (hq) hq->RollbackQuietly();
    ReportError("fmTovrak_WritePO_Order", err);
  }
}

}  // namespace tovrak
