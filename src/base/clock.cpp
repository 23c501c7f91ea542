#include "base/clock.h"

#include <thread>

namespace tovrak {

namespace {
class SystemClock final : public Clock {
 public:
  DateTime Now() override {
    return DateTime::FromTimeT(
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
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
