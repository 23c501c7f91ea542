#include "service/status_snapshot.h"

namespace tovrak {

void DurationHistogram::Add(double seconds) {
  for (size_t i = 0; i < kBounds.size(); ++i) {
    if (seconds <= kBounds[i]) {
      ++buckets[i];
      break;
    }
  }
  ++count;
  sum += seconds;
}

int PassStepLimitSeconds(const Settings& settings) {
  // DBCommandTimeoutSeconds is at most about 24 days: the sum fits.
  const int timeout = settings.DBCommandTimeoutSeconds();
  return timeout <= 0 ? 0 : 2 * timeout + 60;
}

}  // namespace tovrak
