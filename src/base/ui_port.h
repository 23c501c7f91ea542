// The few things the core asks of the user interface. The Qt window
// implements them; the tests install a recording fake; the default does
// nothing visible (a warning goes to stderr so that it is never lost).
#pragma once

#include <string>

namespace tovrak {

class UiPort {
 public:
  virtual ~UiPort() = default;
  // Let pending window events run once (timers, clicks, repaint).
  virtual void ProcessEvents() {}
  virtual void Beep() {}
  // A warning box with one OK button. Raised by the operator's own action
  // it is modal and returns when answered; raised while ServiceWork is
  // under way it must return at once (the service goes on while the box
  // is open), and boxes of that work must not pile up.
  virtual void Warn(const std::string& title, const std::string& text);
  // A plain information box with one OK button (the application's title as caption).
  virtual void Inform(const std::string& title, const std::string& text);
  // Back to the default mouse pointer.
  virtual void RestoreCursor() {}
};

// The port in use; never null.
UiPort& Ui();
// Installs `ui` (not owned; must outlive its use); nullptr restores the default.
void SetUi(UiPort* ui);

}  // namespace tovrak
