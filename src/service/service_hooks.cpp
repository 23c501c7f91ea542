#include <memory>
#include <string>

#include "base/activity_log.h"
#include "db/hq_connection.h"
#include "db/pass_context.h"
#include "db/service_lease.h"
#include "orders/daily_transfer.h"
#include "orders/orders_to_sales.h"
#include "service/receive_pass.h"
#include "service/scheduler.h"

namespace tovrak {

namespace {
// Opens the headquarters database for the service. A failure's headline
// line stays as it is; a second line names host, port, database and the
// server's reason, which the window's lamp, tray and board show until a
// connection succeeds.
bool Connect(Headquarters& hq, ActivityLog& activity, ServiceState& s) {
  std::string failure;
  const bool ok = ConnectServer(hq, s.settings, activity, &failure);
  s.factories = hq.factories;
  s.connectFailure = ok ? "" : failure;
  if (!failure.empty()) activity.Write("連線", failure);
  return ok;
}
}  // namespace

ServiceHooks DefaultServiceHooks(Headquarters& hq, ActivityLog& activity) {
  ServiceHooks hooks;
  auto lease = std::make_shared<ServiceLease>();
  hooks.connectServer = [&hq, &activity](ServiceState& s) { return Connect(hq, activity, s); };
  hooks.serviceWorking = [&hq, &activity, lease](ServiceState& s,
                                                 const std::function<void()>& progress) {
    RunReceivePass(s, hq, activity, DefaultHandlers(), lease.get(), progress);
  };
  hooks.holdLease = [&hq, &activity, lease](ServiceState& s) {
    const LeaseState held = lease->Hold(hq, s.settings, activity);
    s.orderDirMissing = lease->DirectoryMissing();
    return held;
  };
  hooks.releaseLease = [&hq, lease](ServiceState&) { lease->Release(hq); };
  hooks.dailyTransferCheck = [&hq, &activity](ServiceState& s) {
    PassContext ctx(s.settings, hq, activity);
    return DailyTransferCheck(ctx);
  };
  hooks.catchUpTransfer = [&hq, &activity](ServiceState& s, const std::string& day) {
    PassContext ctx(s.settings, hq, activity);
    return WritePO_Order(ctx, day);
  };
  hooks.reconnect = [&hq, &activity, lease](ServiceState& s) {
    if (!hq.Answers()) Connect(hq, activity, s);  // a failure writes its own lines
    const LeaseState held = lease->Hold(hq, s.settings, activity);
    s.orderDirMissing = lease->DirectoryMissing();
    return held;
  };
  hooks.reportMissedTransfer = [&hq, &activity, lease](ServiceState& s, const std::string& day) {
    PassContext ctx(s.settings, hq, activity);
    ReportMissedTransfer(ctx, day, lease->LastError());
  };
  hooks.writeOrderByDate = [&hq, &activity](ServiceState& s, const std::string& date) {
    PassContext ctx(s.settings, hq, activity);
    WritePO_Order(ctx, date);
  };
  return hooks;
}

}  // namespace tovrak
