#include "base/clock.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace tovrak {

namespace {
// Seconds to add to the wall clock, read from the file that
// TOVRAK_TEST_CLOCK_OFFSET_FILE names (see clock.h); 0 without it, or when
// the file holds no number. Re-read at most every 200 ms.
long WallOffsetSeconds() {
  static const char* const file = std::getenv("TOVRAK_TEST_CLOCK_OFFSET_FILE");
  if (file == nullptr || *file == '\0') return 0;
  static std::mutex mutex;
  static long offset = 0;
  static std::chrono::steady_clock::time_point readAt;
  static bool read = false;
  const std::lock_guard<std::mutex> lock(mutex);
  const auto now = std::chrono::steady_clock::now();
  if (!read || now - readAt >= std::chrono::milliseconds(200)) {
    std::ifstream in(file);
    long value = 0;
    offset = (in >> value) ? value : 0;
    readAt = now;
    read = true;
  }
  return offset;
}

class SystemClock final : public Clock {
 public:
  DateTime Now() override {
    return DateTime::FromTimeT(
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) +
        WallOffsetSeconds());
  }
  void Sleep(std::chrono::milliseconds ms) override { std::this_thread::sleep_for(ms); }
  std::chrono::milliseconds Monotonic() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
};

SystemClock gSystemClock;
Clock* gClock = &gSystemClock;
}  // namespace

Clock& GetClock() { return *gClock; }
void SetClock(Clock* clock) { gClock = clock ? clock : &gSystemClock; }

void WaitSeconds(float seconds) {
  GetClock().Sleep(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
}

}  // namespace tovrak
