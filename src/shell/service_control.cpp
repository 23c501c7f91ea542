#include "shell/service_control.h"

#include "shell/main_model.h"

namespace tovrak {

void BasicServiceControl::TimerStart_Timer() {
  model_.TimerStart = {0, false};
  cmdStart_Click();
}

void BasicServiceControl::cmdStart_Click() {
  model_.SetInitMode();
  connected_ = true;
  model_.Timer1 = {1000, true};
  model_.TimerStart = {0, false};  // a start by hand cancels the automatic one
}

void BasicServiceControl::cmdStop_Click() {
  if (model_.CycleBusy) return;
  model_.SetOffLineMode();
  model_.Timer1.enabled = false;
}

}  // namespace tovrak
