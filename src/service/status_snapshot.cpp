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

}  // namespace tovrak
