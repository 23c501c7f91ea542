#include "orders/delivery_plan.h"

#include <optional>
#include <vector>

#include "base/app_info.h"
#include "base/clock.h"
#include "base/date_format.h"
#include "base/errors.h"
#include "base/logs.h"
#include "base/text.h"
#include "base/ui_port.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/params.h"
#include "db/pass_context.h"
#include "orders/guarded.h"
#include "orders/order_statements.h"

namespace tovrak {

namespace {

long WholeNumber(const std::string& text) { return static_cast<long>(Val(text)); }

// The batch is the last character of a store order's number, "1" otherwise.
std::string BatchOf(const std::string& orderNo) {
  if (orderNo.find('S') == std::string::npos) return "1";
  size_t start = orderNo.size();
  while (start > 0) {
    --start;
    if ((static_cast<unsigned char>(orderNo[start]) & 0xC0) != 0x80) break;
  }
  return orderNo.substr(start);
}

bool IsBatchNumber(const std::string& batch) {
  if (batch.empty() || CharCount(batch) > 2) return false;
  for (char c : batch)
    if (c < '0' || c > '9') return false;
  return true;
}

// Item reports go to the application log and the trace log.
void WriteItemReports(PassContext& ctx, const std::vector<std::string>& reports) {
  for (const std::string& report : reports) {
    WriteAPLog(ctx.hq.get(), App().exeName, "產生配送資料", report);
    WriteLog(report);
  }
}

}  // namespace

bool ADD_PRODPLAN(ProdPlanRow& row, Connection& conn) {
  try {
    const SqlDialect& dialect = conn.Dialect();
    const std::string sql = ProdPlanInsert(dialect, row);
    long newID = 0;
    RunGuarded(conn, "tovrak_prodplan", [&] {
      conn.Execute(sql);
      Recordset rs = conn.Execute(dialect.newIdSql);
      newID = WholeNumber(rs.Text(0));
    });
    row.RNo = newID;
    return true;
  } catch (...) {
    ReportError("ADD_PRODPLAN", CurrentError());
    return false;
  }
}

std::string GetFactory(PassContext& ctx, const std::string& itemName, const std::string& storeID,
                       long typeNo) {
  try {
    std::string factory;
    const std::string sql = FactoryQuery(storeID, itemName, typeNo);
    Connection& hq = ctx.hq.Require();
    bool found = false;
    RunGuarded(hq, "tovrak_factory", [&] {
      Recordset rs = hq.Execute(sql);
      if (!rs.Eof()) {
        found = true;
        factory = rs.Text("FactoryID");
      }
    });
    if (!found) return "";
    if (factory != "F0") return factory;
    // "F0": the factory the factory list gives the store.
    const Grid& list = ctx.hq.factories;
    if (list.Cols() >= 2) {
      const int row = list.FindRow(storeID, list.FixedRows(), 1);
      if (row >= 0) return list.TextMatrix(row, 0);
    }
    return factory;
  } catch (...) {
    LogError("fmZHQ0605_GetFactory", CurrentError());
    return "";
  }
}

bool AutoGenSendData(PassContext& ctx, const std::string& orderNo, std::string& message) {
  Connection* hq = nullptr;
  // Item reports wait for the end of the plan's transaction, committed or
  // rolled back, so that a rollback cannot take them along.
  std::vector<std::string> itemReports;
  try {
    hq = &ctx.hq.Require();
    Recordset header = hq->Execute(OrderHeaderQuery(orderNo));
    if (header.Eof()) {
      message = "訂單號不存在:" + orderNo;
      return false;
    }
    const std::string orderType = header.Text("OrderType");
    const std::string shipDate = header.Text("ShipDate");
    const std::string storeID = header.Text("StoreID");
    header.Close();

    if (orderType != "1") {
      message = "非門市訂單:" + orderNo;
      return true;
    }
    if (!shipDate.empty()) {
      // Once the ship date has come the factories work from the plan as it is.
      const auto ship = ParseDate(shipDate);
      if (!ship) throw Error(13, "Type mismatch: " + shipDate);
      if (*ship <= ctx.clock.Now().DateOnly()) {
        message = "超過時限,無法更新,訂單號:" + orderNo;
        return false;
      }
    }
    WriteLog("轉入配送: " + orderNo);

    const std::string batch = BatchOf(orderNo);
    if (!IsBatchNumber(batch)) {
      message = "批次號錯誤,訂單號:" + orderNo;
      return false;
    }

    Recordset items = hq->Execute(OrderItemsQuery(orderNo));
    if (items.Eof()) {
      message = "該訂單無明細資料,訂單號:" + orderNo;
      return false;
    }

    ProdPlanRow row;
    row.BatchID = batch;
    row.OrderDate = shipDate;
    row.StoreID = storeID;
    const auto ship = ParseDate(shipDate);
    row.OrderNo = "P" + (ship ? FormatDate(*ship, "YYMMDD") : std::string()) + "S" + batch;

    hq->BeginTrans();
    hq->Execute(DeletePlan(hq->Dialect(), shipDate, storeID, batch));
    ctx.ui.ProcessEvents();

    for (; !items.Eof(); items.MoveNext()) {
      const long typeNo = WholeNumber(items.Text("TypeNo"));
      const std::string itemName = items.Text("ItemName");
      const long qty = WholeNumber(items.Text("Qty"));

      const std::string factory = GetFactory(ctx, itemName, storeID, typeNo);
      if (factory.empty()) {
        itemReports.push_back("未設定工廠別:" + std::to_string(typeNo) + "-" + itemName);
        continue;
      }
      if (qty == 0) continue;
      // The first line of an item name makes its plan row.
      if (!hq->Execute(PlanItemQuery(hq->Dialect(), shipDate, storeID, batch, itemName)).Eof())
        continue;

      row.TypeNo = typeNo;
      row.ItemName = itemName;
      row.FactoryID = factory;
      row.Qty = qty;
      if (!ADD_PRODPLAN(row, *hq))
        itemReports.push_back("新增配送資料錯誤:" + orderNo + "-" + std::to_string(typeNo) + "-" +
                              itemName);
    }
    hq->CommitTrans();
  } catch (...) {
    const ErrorInfo err = CurrentError();
    if (hq) hq->RollbackQuietly();
    // The items were reported before the failure: their reports come first.
    WriteItemReports(ctx, itemReports);
    LogError("fmTovrak_AutoGenSendData", err);
    return false;
  }
  WriteItemReports(ctx, itemReports);
  return true;
}

}  // namespace tovrak
