#include "support/basic_service_control.h"

namespace tovrak::test {

void BasicServiceControl::AutoStart() {
  state_.startTimer = {0, false};
  Start();
}

void BasicServiceControl::Start() {
  state_.running = true;
  connected_ = true;
  state_.tick = {1000, true};
  state_.startTimer = {0, false};  // a start by hand cancels the automatic one
}

void BasicServiceControl::Pause() {
  if (state_.busy) return;
  state_.running = false;
  state_.tick.enabled = false;
}

}  // namespace tovrak::test
