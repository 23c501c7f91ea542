#include "orders/daily_transfer.h"

#include "base/clock.h"
#include "base/date_format.h"
#include "base/errors.h"
#include "base/logs.h"
#include "base/status_panel.h"
#include "base/ui_port.h"
#include "db/pass_context.h"
#include "orders/orders_to_sales.h"

namespace tovrak {

namespace {
bool IsTransferMinute(PassContext& ctx) {
  return ctx.settings.POTime == FormatDate(ctx.clock.Now(), "HH:mm");
}
}  // namespace

void DailyTransferCheck(PassContext& ctx) {
  try {
    if (!IsTransferMinute(ctx)) return;
    WritePO_Order(ctx);
    // The tick comes back every second: it must not find the minute again.
    while (IsTransferMinute(ctx)) {
      WaitSeconds(0.1f);
      ctx.ui.ProcessEvents();
    }
  } catch (...) {
    LogError("fmAutoSend_Timer1_Timer", CurrentError());
  }
}

}  // namespace tovrak
