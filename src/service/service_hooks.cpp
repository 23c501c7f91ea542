#include <memory>
#include <string>

#include "base/activity_log.h"
#include "base/logs.h"
#include "db/hq_connection.h"
#include "db/pass_context.h"
#include "db/service_lease.h"
#include "orders/daily_transfer.h"
#include "orders/orders_to_sales.h"
#include "orders/transfer_book.h"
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
// Why the day could not be recorded: the lease's error or, when only the
// incoming directory was missing, the database's own.
ErrorInfo WhyUnreachable(Headquarters& hq, const ServiceLease& lease) {
  if (!lease.DirectoryMissing()) return lease.LastError();
  try {
    hq.Require().Execute(kHeadquartersProbe);
  } catch (...) {
    return CurrentError();
  }
  return lease.LastError();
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
  hooks.oweTransfer = [&hq, &activity](ServiceState&, const std::string& day) {
    const BookAnswer answer = OweTransfer(hq, day);
    static bool told = false;  // once for the program's life
    if (answer == BookAnswer::NoTable && !told) {
      told = true;
      const std::string message = "無法在資料庫記錄待轉銷售的日期(TovrakTransfer),改由本機記憶";
      WriteLog(message);
      activity.Write("訂單轉銷售", message);
    }
    return answer;
  };
  hooks.owedTransfers = [&hq](ServiceState&) { return OwedTransfers(hq); };
  hooks.transferOwed = [&hq, &activity](ServiceState& s, const std::string& day, ErrorInfo& error) {
    PassContext ctx(s.settings, hq, activity);
    const TransferOutcome outcome = TransferOwedDay(ctx, day, error);
    if (outcome == TransferOutcome::Failed) RecordTransferError(hq, day, error);
    // Run in its minute, as the transfer always has: the rest of the minute is waited out.
    if (outcome == TransferOutcome::Done && day == TransferDay(ctx.clock.Now()))
      WaitOutTransferMinute(ctx);
    return outcome;
  };
  hooks.reportFailedTransfer = [&hq, &activity](ServiceState& s, const std::string& day,
                                                const ErrorInfo& why) {
    PassContext ctx(s.settings, hq, activity);
    ReportFailedTransfer(ctx, day, why);
  };
  hooks.reconnect = [&hq, &activity, lease](ServiceState& s) {
    if (!hq.Answers()) Connect(hq, activity, s);  // a failure writes its own lines
    const LeaseState held = lease->Hold(hq, s.settings, activity);
    s.orderDirMissing = lease->DirectoryMissing();
    return held;
  };
  hooks.reportMissedTransfer = [&hq, &activity, lease](ServiceState& s, const std::string& day) {
    PassContext ctx(s.settings, hq, activity);
    ReportMissedTransfer(ctx, day, WhyUnreachable(hq, *lease));
  };
  hooks.writeOrderByDate = [&hq, &activity](ServiceState& s, const std::string& date) {
    PassContext ctx(s.settings, hq, activity);
    WritePO_Order(ctx, date);
  };
  return hooks;
}

}  // namespace tovrak
