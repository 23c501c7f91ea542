#include "orders/daily_transfer.h"

#include "base/clock.h"
#include "base/date_format.h"
#include "base/errors.h"
#include "base/logs.h"
#include "base/status_panel.h"
#include "base/ui_port.h"
#include "orders/orders_to_sales.h"
#include "shell/main_model.h"

namespace tovrak {

namespace {
bool IsTransferMinute(const MainModel& model) {
  return model.settings.POTime == FormatDate(GetClock().Now(), "HH:mm");
}
}  // namespace

void DailyTransferCheck(MainModel& model) {
  try {
    if (!IsTransferMinute(model)) return;
    WritePO_Order(model);
    // The tick comes back every second: it must not find the minute again.
    while (IsTransferMinute(model)) {
      WaitSeconds(0.1f);
      Ui().ProcessEvents();
    }
  } catch (...) {
    LogError("fmAutoSend_Timer1_Timer", CurrentError());
  }
}

}  // namespace tovrak
