/*
 * Builds the scheduler's default hooks on the headquarters connection and activity log, which must
 * outlive them. Connecting and reconnecting copy the factory list into the model. The pass, the
 * lease hold and release, the reconnect and the missed-transfer report share one lease. Each
 * transfer hook builds a PassContext from the settings as they are at call time.
 */
#include <memory>

#include "db/hq_connection.h"
#include "db/pass_context.h"
#include "db/service_lease.h"
#include "orders/daily_transfer.h"
#include "orders/orders_to_sales.h"
#include "shell/main_model.h"
#include "shell/receive_pass.h"
#include "shell/scheduler.h"

namespace tovrak {

ServiceHooks DefaultServiceHooks(Headquarters& hq, ActivityLog& activity) {
  ServiceHooks hooks;
  // Shared by the lambdas below, so that a hold, a pass and a release all work on the same lease.
  auto lease = std::make_shared<ServiceLease>();
  hooks.connectServer = [&hq, &activity](MainModel& m) {
    const bool ok = ConnectServer(hq, m.settings, activity);
    // Copied even when the connection failed.
    m.fgFactory = hq.factories;
    return ok;
  };
  hooks.serviceWorking = [&hq, &activity, lease](MainModel& m) {
    RunReceivePass(m, hq, activity, DefaultHandlers(), lease.get());
  };
  hooks.holdLease = [&hq, &activity, lease](MainModel& m) {
    return lease->Hold(hq, m.settings, activity);
  };
  hooks.releaseLease = [&hq, lease](MainModel&) { lease->Release(hq); };
  hooks.dailyTransferCheck = [&hq, &activity](MainModel& m) {
    PassContext ctx(m.settings, hq, activity);
    return DailyTransferCheck(ctx);
  };
  hooks.catchUpTransfer = [&hq, &activity](MainModel& m, const std::string& day) {
    PassContext ctx(m.settings, hq, activity);
    return WritePO_Order(ctx, day);
  };
  hooks.reconnect = [&hq, &activity, lease](MainModel& m) {
    // The connection is opened again only when headquarters does not answer; the lease is asked
    // for either way.
    if (!hq.Answers()) {
      ConnectServer(hq, m.settings, activity);  // a failure writes its own line
      m.fgFactory = hq.factories;
    }
    return lease->Hold(hq, m.settings, activity);
  };
  hooks.reportMissedTransfer = [&hq, &activity, lease](MainModel& m, const std::string& day) {
    PassContext ctx(m.settings, hq, activity);
    ReportMissedTransfer(ctx, day, lease->LastError());
  };
  hooks.writeOrderByDate = [&hq, &activity](MainModel& m, const std::string& date) {
    PassContext ctx(m.settings, hq, activity);
    // The result is not used here, unlike catchUpTransfer's.
    WritePO_Order(ctx, date);
  };
  return hooks;
}

}  // namespace tovrak
