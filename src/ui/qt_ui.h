// The core's UiPort on Qt: pending events, beeps, modal boxes and the
// mouse pointer. One instance, installed with SetUi for the program's life.
#pragma once

#include <functional>

#include "base/ui_port.h"

namespace tovrak {

class QtUi : public UiPort {
 public:
  // Runs before pending events are let run, so the window shows the
  // model's latest state while a long routine is under way.
  std::function<void()> beforeEvents;

  void ProcessEvents() override;
  void Beep() override;
  void Warn(const std::string& title, const std::string& text) override;
  void Inform(const std::string& title, const std::string& text) override;
  void RestoreCursor() override;

  // Ends the event loop. A routine that lets events run after this point
  // is abandoned where it stands: the program ends inside ProcessEvents.
  void RequestExit();

 private:
  bool exitRequested_ = false;
};

}  // namespace tovrak
