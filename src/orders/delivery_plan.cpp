#include "orders/delivery_plan.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "base/app_info.h"
#include "base/clock.h"
#include "base/date_format.h"
#include "base/errors.h"
#include "base/logs.h"
#include "base/text.h"
#include "base/ui_port.h"
#include "db/app_log.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/guarded.h"
#include "db/pass_context.h"
#include "db/passing_failure.h"
#include "db/plain_road.h"
#include "orders/order_statements.h"

namespace tovrak {

namespace {

// Error-log labels of the routines here, each written from more than one place.
const char kAddPlanLabel[] = "ADD_PRODPLAN";
const char kGetFactoryLabel[] = "fmZHQ0605_GetFactory";
const char kAutoGenLabel[] = "fmTovrak_AutoGenSendData";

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

// A failure of the database ends the plan: thrown, it rolls the plan back.
[[noreturn]] void Fail(const ErrorInfo& e) { throw Error(e.number, e.description); }

bool IsBatchNumber(const std::string& batch) {
  if (batch.empty() || CharCount(batch) > 2) return false;
  for (char c : batch)
    if (c < '0' || c > '9') return false;
  return true;
}

// What is said of one item of the plan: the warning of a refused row or
// the logged error of a failed factory look-up, then the report itself.
struct ItemReport {
  size_t item = 0;
  std::string text;
  std::optional<ErrorInfo> warning;  // ReportError("ADD_PRODPLAN")
  std::optional<ErrorInfo> logged;   // LogError("fmZHQ0605_GetFactory")
};

// Item reports go to the application log and the trace log.
void WriteItemReports(PassContext& ctx, const std::vector<ItemReport>& reports) {
  for (const ItemReport& report : reports) {
    if (report.warning) ReportError(kAddPlanLabel, *report.warning);
    if (report.logged) LogError(kGetFactoryLabel, *report.logged);
    WriteAPLog(ctx.hq.get(), App().exeName, "產生配送資料", report.text);
    WriteLog(report.text);
  }
}

// The factory of a store's item as ProdFSet names it ("F0": the store's own
// factory from the factory list, "F0" itself when the list has none).
std::string FactoryOfStore(PassContext& ctx, const std::string& factory,
                           const std::string& storeID) {
  if (factory != "F0") return factory;
  const Grid& list = ctx.hq.factories;
  if (list.Cols() >= 2) {
    const int row = list.FindRow(storeID, list.FixedRows(), 1);
    if (row >= 0) return list.TextMatrix(row, 0);
  }
  return factory;
}

// One item of an order as its plan reads it.
struct PlanItem {
  long typeNo = 0;
  std::string itemName;
  long qty = 0;
};

// What ProdFSet says of one item: its factory code as set (empty when
// nothing is set), or why the look-up failed.
struct FactoryLookup {
  std::string factory;
  std::optional<ErrorInfo> error;
};

// The factory settings of all items, in one round trip where the server
// allows. Each look-up stands alone, as GetFactory's does.
std::vector<FactoryLookup> LookUpFactories(Connection& hq, const std::vector<PlanItem>& items,
                                           const std::string& storeID) {
  std::vector<std::string> queries;
  queries.reserve(items.size());
  for (const PlanItem& item : items)
    queries.push_back(FactoryQuery(storeID, item.itemName, item.typeNo));
  std::vector<FactoryLookup> found(items.size());
  const std::vector<StatementOutcome> out = hq.ExecuteBatch(queries);
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].error) {
      found[i].error = out[i].error;
    } else if (!out[i].rows.Eof()) {
      try {
        found[i].factory = out[i].rows.Text("FactoryID");
      } catch (...) {
        found[i].error = CurrentError();
      }
    }
  }
  return found;
}

// Adds `rows` to PRODPLAN on `conn` as ADD_PRODPLAN adds each, sent
// together: inside a transaction each row in the savepoint
// "tovrak_prodplan". Stops at the first row refused, whose error goes to
// `refusal`; returns how many rows went in before it (each with its RNo).
size_t AddPlanRows(const std::vector<ProdPlanRow*>& rows, Connection& conn,
                   std::optional<ErrorInfo>& refusal) {
  const SqlDialect& dialect = conn.Dialect();
  std::vector<std::string> sqls;
  sqls.reserve(rows.size() * 2);
  for (const ProdPlanRow* row : rows) {
    sqls.push_back(ProdPlanInsert(dialect, *row));
    sqls.push_back(dialect.newIdSql);
  }
  std::vector<StatementOutcome> out;
  if (conn.InTransaction()) {
    out = conn.ExecuteGuardedBatch(sqls, 2, "tovrak_prodplan");
  } else {
    for (size_t i = 0; i < sqls.size(); i += 2) {
      for (StatementOutcome& o : conn.ExecuteBatch({sqls[i], sqls[i + 1]})) out.push_back(o);
      if (FirstFailure(out) < out.size()) break;
    }
  }
  const size_t failed = FirstFailure(out);
  const size_t added = std::min(failed, out.size()) / 2;
  for (size_t r = 0; r < added; ++r) {
    const Recordset& id = out[r * 2 + 1].rows;
    rows[r]->RNo = id.Eof() ? 0 : WholeNumber(id.Text(0));
  }
  if (added < rows.size()) {
    // The insert's own refusal, or the reading of its number back.
    const StatementOutcome& insert = out[added * 2];
    refusal = insert.error ? insert.error : out[added * 2 + 1].error;
    if (!refusal) refusal = InvalidCall("The plan row was not added.").info();
  }
  return added;
}

}  // namespace

bool ADD_PRODPLAN(ProdPlanRow& row, Connection& conn) {
  try {
    std::optional<ErrorInfo> refusal;
    if (AddPlanRows({&row}, conn, refusal) == 1) return true;
    ReportError(kAddPlanLabel, *refusal);
  } catch (...) {
    ReportError(kAddPlanLabel, CurrentError());
  }
  return false;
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
    return FactoryOfStore(ctx, factory, storeID);
  } catch (...) {
    LogError(kGetFactoryLabel, CurrentError());
    return "";
  }
}

namespace {

// The items of one plan turned into plan rows, sent to the server many at
// a time. The outcome is what item after item, each row sent alone, would
// have given: the same rows, and the same reports in the same order.
class PlanBuilder {
 public:
  PlanBuilder(PassContext& ctx, Connection& hq, std::vector<PlanItem> items, ProdPlanRow base,
              std::string orderNo)
      : ctx_(ctx),
        hq_(hq),
        items_(std::move(items)),
        base_(std::move(base)),
        orderNo_(std::move(orderNo)) {
    // The plain road asks each item's factory when the item is planned.
    factories_ = plain_ ? std::vector<FactoryLookup>(items_.size())
                        : LookUpFactories(hq, items_, base_.StoreID);
    // PostgreSQL compares item names byte for byte, so the names already
    // planned in this transaction are known here; SQL Server's collation
    // decides for itself, so there each item asks it, one at a time.
    exactNames_ = !hq.IsSqlServer() && !plain_;
  }

  // Builds the rows; throws on an unexpected error.
  void Build() {
    size_t i = 0;
    while (true) {
      const bool end = i == items_.size();
      // Whatever is reported or asked about an item comes after the rows
      // before it are in.
      if (!pending_.empty() && (end || pending_.size() >= kMost || MustWaitFor(i))) {
        if (const auto refused = SendPending()) {
          i = *refused + 1;
          continue;
        }
      }
      if (end) break;
      Plan(i++);
    }
  }

  // The item reports, in the order of their items.
  const std::vector<ItemReport>& Reports() const { return reports_; }

 private:
  static constexpr size_t kMost = 500;

  bool MustWaitFor(size_t i) const { return !exactNames_ || factories_[i].error; }

  void Plan(size_t i) {
    const PlanItem& item = items_[i];
    std::string factory;
    if (plain_) {
      // Asked of the server now, inside the plan's transaction, guarded as
      // GetFactory guards its look-up.
      hq_.Savepoint("tovrak_factory");
      factories_[i] = LookUpFactories(hq_, {item}, base_.StoreID).front();
      if (factories_[i].error)
        hq_.RollbackToSavepoint("tovrak_factory");
      else
        hq_.ReleaseSavepoint("tovrak_factory");
    }
    std::optional<ErrorInfo> refusedLookUp;
    if (factories_[i].error) {
      // A look-up the database could not answer says nothing of the item.
      if (IsPassingFailure(*factories_[i].error)) Fail(*factories_[i].error);
      refusedLookUp = factories_[i].error;
    } else if (!factories_[i].factory.empty()) {
      factory = FactoryOfStore(ctx_, factories_[i].factory, base_.StoreID);
    }
    if (factory.empty()) {
      Report({i,
              "未設定工廠別:" + std::to_string(item.typeNo) + "-" + item.itemName,
              {},
              refusedLookUp});
      return;
    }
    if (item.qty == 0) return;
    // The first line of an item name makes its plan row. Names are
    // written without blanks at either end, and compared so.
    if (exactNames_) {
      if (!planned_.insert(Trim(item.itemName)).second) return;
    } else if (!hq_.Execute(PlanItemQuery(hq_.Dialect(), base_.OrderDate, base_.StoreID,
                                          base_.BatchID, item.itemName))
                    .Eof()) {
      return;
    }
    ProdPlanRow row = base_;
    row.TypeNo = item.typeNo;
    row.ItemName = item.itemName;
    row.FactoryID = factory;
    row.Qty = item.qty;
    pending_.push_back({i, std::move(row)});
  }

  // Sends the waiting rows. When one is refused it is reported as
  // ADD_PRODPLAN reports it, and the items after it are to be planned
  // again (their rows were undone or never sent): returns its item.
  std::optional<size_t> SendPending() {
    std::vector<ProdPlanRow*> rows;
    for (auto& [item, row] : pending_) rows.push_back(&row);
    std::optional<ErrorInfo> refusal;
    const size_t added = AddPlanRows(rows, hq_, refusal);
    for (size_t r = 0; r < added; ++r) inserted_.insert(Trim(pending_[r].second.ItemName));
    if (added == pending_.size()) {
      pending_.clear();
      return std::nullopt;
    }
    const size_t item = pending_[added].first;
    pending_.clear();
    // Back to where the refused item left things.
    while (!reports_.empty() && reports_.back().item > item) reports_.pop_back();
    if (IsPassingFailure(*refusal)) Fail(*refusal);
    planned_ = inserted_;
    Report({item,
            "新增配送資料錯誤:" + orderNo_ + "-" + std::to_string(items_[item].typeNo) + "-" +
                items_[item].itemName,
            refusal,
            {}});
    return item;
  }

  void Report(ItemReport report) { reports_.push_back(std::move(report)); }

  PassContext& ctx_;
  Connection& hq_;
  const std::vector<PlanItem> items_;
  const ProdPlanRow base_;
  const std::string orderNo_;
  const bool plain_ = PlainRoad();
  std::vector<FactoryLookup> factories_;
  bool exactNames_ = false;
  std::vector<std::pair<size_t, ProdPlanRow>> pending_;  // item, its row
  std::set<std::string> planned_;   // trimmed names with a row, sent or waiting
  std::set<std::string> inserted_;  // trimmed names whose row went in
  std::vector<ItemReport> reports_;
};

}  // namespace

namespace {

// What an order asks of its plan once it is found to need one: the fields
// its rows share and its items.
struct PlanRequest {
  ProdPlanRow base;  // OrderNo, BatchID, OrderDate (the ship date), StoreID
  std::vector<PlanItem> items;
};

// Whether and what to plan for `orderNo`: the request, or the outcome (with
// `message` where there is one) when the order needs no plan or is
// refused. Reads only; throws when the database fails.
std::variant<PlanOutcome, PlanRequest> DecidePlan(PassContext& ctx, Connection& hq,
                                                  const std::string& orderNo,
                                                  std::string& message) {
  // The header and the items in one round trip; the items count only
  // when the header lets the plan go on.
  // (The plain road asks for the items only once the header let it on.)
  std::vector<std::string> queries = {OrderHeaderQuery(orderNo)};
  if (!PlainRoad()) queries.push_back(OrderItemsQuery(orderNo));
  std::vector<StatementOutcome> order = hq.ExecuteBatch(queries);
  Recordset& header = RowsOf(order[0]);
  if (header.Eof()) {
    message = "訂單號不存在:" + orderNo;
    return PlanOutcome::Refused;
  }
  const std::string orderType = header.Text("OrderType");
  const std::string shipDate = header.Text("ShipDate");
  const std::string storeID = header.Text("StoreID");
  header.Close();

  if (orderType != "1") {
    message = "非門市訂單:" + orderNo;
    return PlanOutcome::Written;
  }
  if (!shipDate.empty()) {
    // Once the ship date has come the factories work from the plan as it is.
    const auto ship = ParseDate(shipDate);
    if (!ship) {
      // The order's own fault: no later attempt reads it better.
      LogError(kAutoGenLabel, TypeMismatch(shipDate).info());
      return PlanOutcome::Refused;
    }
    if (*ship <= ctx.clock.Now().DateOnly()) {
      message = "超過時限,無法更新,訂單號:" + orderNo;
      return PlanOutcome::Refused;
    }
  }
  WriteLog("轉入配送: " + orderNo);

  const std::string batch = BatchOf(orderNo);
  if (!IsBatchNumber(batch)) {
    message = "批次號錯誤,訂單號:" + orderNo;
    return PlanOutcome::Refused;
  }

  if (order.size() < 2) order.push_back(hq.ExecuteBatch({OrderItemsQuery(orderNo)}).front());
  Recordset& itemRows = RowsOf(order[1]);
  if (itemRows.Eof()) {
    message = "該訂單無明細資料,訂單號:" + orderNo;
    return PlanOutcome::Refused;
  }
  PlanRequest request;
  for (; !itemRows.Eof(); itemRows.MoveNext())
    request.items.push_back({WholeNumber(itemRows.Text("TypeNo")), itemRows.Text("ItemName"),
                             WholeNumber(itemRows.Text("Qty"))});

  ProdPlanRow& row = request.base;
  row.BatchID = batch;
  row.OrderDate = shipDate;
  row.StoreID = storeID;
  const auto ship = ParseDate(shipDate);
  row.OrderNo = "P" + (ship ? FormatDate(*ship, "YYMMDD") : std::string()) + "S" + batch;
  return request;
}

// Replaces the plan `request` names in one transaction: the old rows go,
// `builder` (made here) adds the new ones. Throws on any failure; the
// caller rolls back and reads the builder's reports.
// Inside a transaction of the caller's (`inside`) the plan neither begins
// nor commits: it is part of that transaction.
void WritePlan(PassContext& ctx, Connection& hq, PlanRequest request, const std::string& orderNo,
               std::optional<PlanBuilder>& builder, bool inside) {
  const std::string deletion =
      DeletePlan(hq.Dialect(), request.base.OrderDate, request.base.StoreID, request.base.BatchID);
  builder.emplace(ctx, hq, std::move(request.items), std::move(request.base), orderNo);
  if (!inside) hq.BeginTrans();
  hq.Execute(deletion);
  ctx.ui.ProcessEvents();
  builder->Build();
  if (!inside) hq.CommitTrans();
}

const char kPlanSavepoint[] = "tovrak_plan";

}  // namespace

PlanOutcome PlanOrder(PassContext& ctx, const std::string& orderNo, std::string& message) {
  Connection* hq = nullptr;
  // Item reports wait for the end of the plan's transaction, committed or
  // rolled back, so that a rollback cannot take them along; a plan that is
  // to be written again reports its items then, once.
  std::optional<PlanBuilder> builder;
  auto writeReports = [&] {
    if (builder) WriteItemReports(ctx, builder->Reports());
  };
  bool inside = false;
  try {
    hq = &ctx.hq.Require();
    inside = hq->InTransaction();
    if (inside) hq->Savepoint(kPlanSavepoint);
    auto decision = DecidePlan(ctx, *hq, orderNo, message);
    if (const PlanOutcome* outcome = std::get_if<PlanOutcome>(&decision)) {
      if (inside) hq->ReleaseSavepoint(kPlanSavepoint);
      return *outcome;
    }
    WritePlan(ctx, *hq, std::move(std::get<PlanRequest>(decision)), orderNo, builder, inside);
    if (inside) hq->ReleaseSavepoint(kPlanSavepoint);
  } catch (...) {
    const ErrorInfo err = CurrentError();
    // The caller's transaction goes on as it was before the plan; one that
    // cannot has lost its connection.
    bool lost = false;
    if (hq && inside) {
      try {
        hq->RollbackToSavepoint(kPlanSavepoint);
      } catch (...) {
        lost = true;
      }
    } else if (hq) {
      hq->RollbackQuietly();
    }
    // Only a database that failed for now gets the plan again; whatever the
    // server refused (a trigger's refusal included) is refused for good.
    const bool again = IsPassingFailure(err) || lost || !ctx.hq.Answers();
    // The items were reported before the failure: their reports come first.
    if (!again) writeReports();
    LogError(kAutoGenLabel, err);
    return again ? PlanOutcome::NotWritten : PlanOutcome::Refused;
  }
  writeReports();
  return PlanOutcome::Written;
}

bool AutoGenSendData(PassContext& ctx, const std::string& orderNo, std::string& message) {
  return PlanOrder(ctx, orderNo, message) == PlanOutcome::Written;
}

}  // namespace tovrak
