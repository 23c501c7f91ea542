// What the benchmark server itself costs, measured beside the figures that
// depend on it: a durable commit and a round trip.
#pragma once

namespace tovrak::bench {

struct ServerTimes {
  double commitMs;     // BEGIN; INSERT of one row; COMMIT, sent as one text: one round trip
  double roundTripMs;  // SELECT 1
};

// Medians of `times` of each, on a connection of their own to ZHQ; the
// scratch table of the commits is dropped again.
ServerTimes MeasureServerTimes(int times);

}  // namespace tovrak::bench
