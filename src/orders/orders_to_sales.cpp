/*
 * Sums one day's delivered orders from PO_H and PO_I into ORDERSUM on the headquarters connection.
 * Transfer serves both entry points: it reads the ship terms, locks the day, rechecks the day's
 * state in automatic mode, deletes the day's earlier rows, inserts one row per group through
 * ADD_ORDERSUM, marks the day in the transfer book when that table exists, and commits.
 * WritePO_Order reports its own errors; TransferOwedDay hands them back.
 */
#include "orders/orders_to_sales.h"

#include "base/clock.h"
#include "base/date_format.h"
#include "base/errors.h"
#include "base/logs.h"
#include "base/text.h"
#include "base/ui_port.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/guarded.h"
#include "db/params.h"
#include "db/pass_context.h"
#include "format/literal.h"
#include "orders/order_statements.h"
#include "orders/transfer_book.h"

namespace tovrak {

namespace {

const char kCategory[] = "訂單轉銷售";
const char kLabel[] = "fmTovrak_WritePO_Order";

}  // namespace

bool ADD_ORDERSUM(OrderSumRow& row, Connection& conn) {
  try {
    const SqlDialect& dialect = conn.Dialect();
    const std::string sql = OrderSumInsert(dialect, row);
    long newID = 0;
    // The insert and the new-id query share one guard, so a refused row is undone on its own and
    // row.RNo changes only when both succeed.
    RunGuarded(conn, "tovrak_ordersum", [&] {
      conn.Execute(sql);
      Recordset rs = conn.Execute(dialect.newIdSql);
      newID = static_cast<long>(Val(rs.Text(0)));
    });
    row.RNo = newID;
    return true;
  } catch (...) {
    ReportError("ADD_ORDERSUM", CurrentError());
    return false;
  }
}

namespace {

// The transfer of `day`; `automatic`: of an owed day (see TransferOwedDay).
TransferOutcome Transfer(PassContext& ctx, const std::string& day, bool automatic,
                         ErrorInfo& error) {
  // Declared before the try so the catch rolls back only a connection that was actually obtained.
  Connection* hq = nullptr;
  try {
    ctx.activity.Write(kCategory, "將" + day + "的訂單轉入銷售檔");
    ctx.ui.ProcessEvents();

    hq = &ctx.hq.Require();
    const SqlDialect& dialect = hq->Dialect();
    const bool book = DBTableExists(hq, kTransferTable);
    Recordset terms = hq->Execute(kShipTermsQuery);
    std::string codes;
    const char* nothing = nullptr;
    // Two separate messages: no ship terms at all, or terms without any described "外送" or "宅配".
    if (terms.Eof()) nothing = "未設定任何送貨方式";
    for (; !terms.Eof(); terms.MoveNext()) {
      const std::string dscp = terms.Text("dscp");
      if (dscp == "外送" || dscp == "宅配") {
        if (!codes.empty()) codes += ",";
        codes += QuotStr(terms.Text("code"));
      }
      ctx.ui.ProcessEvents();
    }
    if (!nothing && codes.empty()) nothing = "只處理送貨方式為宅配及外送的訂單(無指定的方式)";
    if (nothing) {
      ctx.activity.Write(kCategory, nothing);
      WriteLog(nothing);
      ctx.ui.ProcessEvents();
      // Settled: asking again every minute would only repeat the message.
      if (automatic && book)
        hq->Execute(TransferDoneSql(dialect, day, TransferHolder(), 0, "0", true));
      return TransferOutcome::Done;
    }

    // The date's earlier transfer and the new one are replaced as a whole,
    // and no other transfer of the date runs meanwhile.
    hq->BeginTrans();
    // Taken right after BeginTrans, so the lock is held before the state read and the delete; a
    // transfer of the same day elsewhere waits here.
    hq->Execute(TransferLockSql(dialect, day));
    if (automatic && book) {
      Recordset state = hq->Execute(TransferStatusSql(dialect, day));
      // Only automatic runs recheck; a manual WritePO_Order transfers the day again even if it is
      // marked done.
      if (!state.Eof() && state.Text("status") == "done") {
        const std::string who = state.Text("holder");
        hq->RollbackTrans();
        ctx.activity.Write(kCategory, day + "的訂單已由" + who + "轉入銷售檔");
        return TransferOutcome::DoneElsewhere;
      }
    }
    hq->Execute(DeleteOrderSum(dialect, day));
    ctx.ui.ProcessEvents();

    OrderSumRow row;
    row.StoreID = "ZHQ";
    row.OPDate = day;
    Recordset groups = hq->Execute(GroupingQuery(dialect, day, codes));
    // Only inserted rows count. Example: sumQty 3 and 2 with the second insert refused gives
    // pieces 3, rows 1.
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
      ctx.ui.ProcessEvents();
    }
    // Written inside the transaction, so the day is marked done only when its rows commit too.
    if (book)
      hq->Execute(
          TransferDoneSql(dialect, day, TransferHolder(), rows, NumberText(pieces), automatic));
    hq->CommitTrans();

    const std::string message = "已將" + day +
                                "的訂貨資料轉入銷售檔,總件數為:" + NumberText(pieces) +
                                ",筆數為:" + std::to_string(rows);
    WriteLog(message);
    ctx.activity.Write(kCategory, message);
    return TransferOutcome::Done;
  } catch (...) {
    error = CurrentError();
    if (hq) hq->RollbackQuietly();
    return TransferOutcome::Failed;
  }
}

}  // namespace

bool WritePO_Order(PassContext& ctx, std::optional<std::string> date) {
  std::string day;
  try {
    // A formatting failure returns false before the database is touched.
    day = date ? *date : FormatDate(ctx.clock.Now().AddDays(-1), "YYYY/MM/DD");
  } catch (...) {
    ReportError(kLabel, CurrentError());
    return false;
  }
  ErrorInfo error;
  // With automatic false, DoneElsewhere cannot occur, so anything but Failed counts as success.
  if (Transfer(ctx, day, false, error) != TransferOutcome::Failed) return true;
  ReportError(kLabel, error);
  return false;
}

TransferOutcome TransferOwedDay(PassContext& ctx, const std::string& day, ErrorInfo& error) {
  return Transfer(ctx, day, true, error);
}

void ReportFailedTransfer(PassContext& ctx, const std::string& day, const ErrorInfo& why) {
  const std::string message = "無法將" + day + "的訂單轉入銷售檔,稍後重試:" + why.description;
  WriteLog(message);
  ctx.activity.Write(kCategory, message);
  ReportError(kLabel, why);
}

void ReportMissedTransfer(PassContext& ctx, const std::string& day, const ErrorInfo& why) {
  ctx.activity.Write(kCategory, "將" + day + "的訂單轉入銷售檔");
  const std::string message = "無法將" + day + "的訂單轉入銷售檔,連線恢復後補轉";
  WriteLog(message);
  ctx.activity.Write(kCategory, message);
  ReportError(kLabel, why);
}

}  // namespace tovrak
