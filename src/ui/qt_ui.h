// The core's UiPort on Qt: pending events, beeps, boxes and the mouse
// pointer. One instance, installed with SetUi for the program's life.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <functional>

#include "base/ui_port.h"

namespace tovrak {

class QtUi : public UiPort {
 public:
  ~QtUi() override;

  // Runs before pending events are let run, so the window shows the
  // model's latest state while a long routine is under way.
  std::function<void()> beforeEvents;

  void ProcessEvents() override;
  void Beep() override;
  // The operator's own actions get a modal box that waits. The service's
  // work (ServiceWork) gets one box that does not wait and stays until it
  // is answered: while it is open, later warnings of that work show in it
  // (the latest text, the count in its caption), so none piles up.
  void Warn(const std::string& title, const std::string& text) override;
  void Inform(const std::string& title, const std::string& text) override;
  void RestoreCursor() override;

  // Ends the event loop. A routine that lets events run after this point
  // is abandoned where it stands: the program ends inside ProcessEvents.
  void RequestExit();

 private:
  bool exitRequested_ = false;
  QPointer<QMessageBox> serviceBox_;
  int serviceWarnings_ = 0;  // the warnings the open box stands for
};

}  // namespace tovrak
