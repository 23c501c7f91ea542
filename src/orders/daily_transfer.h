// The once-a-day transfer of yesterday's orders into the sales summary:
// the minute it belongs to, and the wait that follows a transfer run in it.
#pragma once

#include <string>

namespace tovrak {

struct DateTime;
struct PassContext;
struct Settings;

// Whether `now` is in the transfer minute of `settings` (POTime, "HH:mm").
bool IsTransferMinute(const Settings& settings, const DateTime& now);
// The day the transfer at `now` sums: yesterday, "YYYY/MM/DD".
std::string TransferDay(const DateTime& now);
// After a transfer run in the transfer minute: waits (0.1 s steps, letting
// window events run) until the clock has left that minute. Otherwise
// returns at once. Never throws.
void WaitOutTransferMinute(PassContext& ctx);

}  // namespace tovrak
