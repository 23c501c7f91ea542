// The once-a-day transfer of yesterday's orders into the sales summary,
// checked by the scheduler's one-second tick.
#pragma once

#include <string>

namespace tovrak {

struct DateTime;
struct PassContext;
struct Settings;

// When ctx.settings.POTime equals the clock's "HH:mm": WritePO_Order() for
// yesterday, then wait (0.1 s steps, letting window events run) until the
// clock has left that minute, so that the transfer runs once that day.
// Otherwise nothing. Never throws. Returns the day ("YYYY/MM/DD") of a
// transfer that failed (to be caught up), else "".
std::string DailyTransferCheck(PassContext& ctx);

// Whether `now` is in the transfer minute of `settings` (POTime, "HH:mm").
bool IsTransferMinute(const Settings& settings, const DateTime& now);
// The day the transfer at `now` sums: yesterday, "YYYY/MM/DD".
std::string TransferDay(const DateTime& now);

}  // namespace tovrak
