#include "orders/order_handling.h"

#include "base/app_info.h"
#include "base/file_names.h"
#include "base/logs.h"
#include "db/app_log.h"
#include "db/pass_context.h"
#include "orders/delivery_plan.h"
#include "orders/import_order.h"

namespace tovrak {

void HandlePO(PassContext& ctx, PassFile& pass) {
  // The file leaves the incoming directory only once the plan is built: a
  // program ended in between finds it again, and the next import replaces
  // the order and builds its plan.
  if (!ImportOrder(ctx, pass.name, pass.storeID, pass.orderNo, AfterImport::LeaveFile,
                   &pass.rows)) {
    pass.message = kPOFailed + DisplayName(pass.name);
    WriteLog(pass.message);
    return;
  }
  std::string reason;
  switch (PlanOrder(ctx, pass.orderNo, reason)) {
    case PlanOutcome::Written:
      break;
    case PlanOutcome::Refused:
      WriteAPLog(ctx.hq.get(), App().exeName, "產生配送檔", reason);
      WriteLog(reason + ", 檔案:" + DisplayName(pass.name));
      break;
    case PlanOutcome::NotWritten:
      // The database failed, not the order: the file stays, and the next
      // pass imports it again (replacing the order's rows) and writes the
      // plan, which replaces whatever plan it finds.
      pass.message =
          "PO訂單配送資料無法寫入資料庫,檔案保留待下次轉入, 檔名:" + DisplayName(pass.name);
      WriteLog(pass.message);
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
