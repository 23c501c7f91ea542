// The once-a-day transfer of yesterday's orders into the sales summary,
// checked by the scheduler's one-second tick.
#pragma once

namespace tovrak {

struct PassContext;

// When ctx.settings.POTime equals the clock's "HH:mm": WritePO_Order() for
// yesterday, then wait (0.1 s steps, letting window events run) until the
// clock has left that minute, so that the transfer runs once that day.
// Otherwise nothing. Never throws.
void DailyTransferCheck(PassContext& ctx);

}  // namespace tovrak
