/*
 * Tells whether the clock is in the daily transfer minute by comparing its "HH:mm" text with
 * POTime, gives the day before as the day summed, and waits until that minute has passed.
 */
#include "orders/daily_transfer.h"

#include "base/clock.h"
#include "base/date_format.h"
#include "base/datetime.h"
#include "base/error_labels.h"
#include "base/errors.h"
#include "base/logs.h"
#include "base/settings.h"
#include "base/ui_port.h"
#include "db/pass_context.h"

namespace tovrak {

bool IsTransferMinute(const Settings& settings, const DateTime& now) {
  // An exact text match: unless POTime is written exactly as the format writes the time, no minute
  // ever matches.
  return settings.POTime == FormatDate(now, "HH:mm");
}

std::string TransferDay(const DateTime& now) { return FormatDate(now.AddDays(-1), "YYYY/MM/DD"); }

void WaitOutTransferMinute(PassContext& ctx) {
  try {
    while (IsTransferMinute(ctx.settings, ctx.clock.Now())) {
      WaitSeconds(0.1f);
      ctx.ui.ProcessEvents();
    }
  } catch (...) {
    LogError(kTimer1TimerLabel, CurrentError());
  }
}

}  // namespace tovrak
