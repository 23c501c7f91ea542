#include "orders/order_handling.h"

#include <utility>

#include "base/app_info.h"
#include "base/errors.h"
#include "base/file_names.h"
#include "base/logs.h"
#include "db/app_log.h"
#include "db/connection.h"
#include "db/pass_context.h"
#include "db/plain_road.h"
#include "orders/delivery_plan.h"
#include "orders/import_order.h"

namespace tovrak {

namespace {

// The file's outcome, also in the trace log.
void Tell(PassFile& pass, std::string message) {
  pass.message = std::move(message);
  WriteLog(pass.message);
}

void TellImportFailed(PassFile& pass) { Tell(pass, kPOFailed + DisplayName(pass.name)); }

// The database failed, not the order: the file stays, and the next pass
// imports it again (replacing the order's rows) and writes the plan, which
// replaces whatever plan it finds.
void TellPlanKept(PassFile& pass) {
  Tell(pass, "PO訂單配送資料無法寫入資料庫,檔案保留待下次轉入, 檔名:" + DisplayName(pass.name));
}

void ReportRefusedPlan(PassContext& ctx, const PassFile& pass, const std::string& reason) {
  WriteAPLog(ctx.hq.get(), App().exeName, "產生配送檔", reason);
  WriteLog(reason + ", 檔案:" + DisplayName(pass.name));
}

// The order, its plan and its log row in one transaction of headquarters
// (the store's import committed before it): two durable commits a file.
// The plan goes behind a savepoint, so a refused plan leaves the order
// imported; the file leaves the incoming directory only after the commit.
void HandlePOTogether(PassContext& ctx, PassFile& pass) {
  if (!ImportOrder(ctx, pass.name, pass.storeID, pass.orderNo, AfterImport::KeepTransaction,
                   &pass.rows)) {
    TellImportFailed(pass);
    return;
  }
  std::string reason;
  const PlanOutcome plan = PlanOrder(ctx, pass.orderNo, reason);
  if (plan == PlanOutcome::Refused) ReportRefusedPlan(ctx, pass, reason);
  const std::string imported = kPOImported + DisplayName(pass.name);
  if (plan != PlanOutcome::NotWritten) {
    WriteAPLog(ctx.hq.get(), App().exeName, kActionImported, imported, pass.storeID);
    pass.apLogWritten = true;
  }
  try {
    Connection& hq = ctx.hq.Require();
    if (hq.InTransaction()) hq.CommitTrans();
  } catch (...) {
    // Nothing of the file stays at headquarters: it is imported whole again.
    LogError(kImportOrderLabel, CurrentError());
    if (Connection* hq = ctx.hq.get()) hq->RollbackQuietly();
    pass.rows = 0;
    pass.apLogWritten = false;
    // A plan the database failed to write says so, as when the order stayed.
    if (plan != PlanOutcome::NotWritten) {
      TellImportFailed(pass);
      return;
    }
  }
  if (plan == PlanOutcome::NotWritten) {
    TellPlanKept(pass);
    return;
  }
  MoveImportedFile(ctx, pass.name, pass.storeID);
  pass.message = imported;
}

}  // namespace

void HandlePO(PassContext& ctx, PassFile& pass) {
  if (!PlainRoad()) {
    HandlePOTogether(ctx, pass);
    return;
  }
  // The plain road: the order, then the plan, each committed on its own.
  // The file leaves the incoming directory only once the plan is built: a
  // program ended in between finds it again, and the next import replaces
  // the order and builds its plan.
  if (!ImportOrder(ctx, pass.name, pass.storeID, pass.orderNo, AfterImport::LeaveFile,
                   &pass.rows)) {
    TellImportFailed(pass);
    return;
  }
  std::string reason;
  switch (PlanOrder(ctx, pass.orderNo, reason)) {
    case PlanOutcome::Written:
      break;
    case PlanOutcome::Refused:
      ReportRefusedPlan(ctx, pass, reason);
      break;
    case PlanOutcome::NotWritten:
      TellPlanKept(pass);
      return;
  }
  MoveImportedFile(ctx, pass.name, pass.storeID);
  // The order itself is in, and its plan was written or refused.
  pass.message = kPOImported + DisplayName(pass.name);
}

void HandlePT(PassContext& ctx, PassFile& pass) {
  if (ImportOrder(ctx, pass.name, pass.storeID, pass.orderNo, AfterImport::MoveFile, &pass.rows)) {
    pass.message = kPTImported + DisplayName(pass.name);
  } else {
    pass.message = kPTFailed + DisplayName(pass.name);
    WriteLog(pass.message);
  }
}

}  // namespace tovrak
