/*
 * Flashes a message on a status panel: it sets the caption, fills the flood bar, lets events
 * repaint, beeps as asked, waits a fifth of a second and then empties the bar.
 */
#include "base/status_panel.h"

#include <chrono>

#include "base/clock.h"
#include "base/logs.h"
#include "base/ui_port.h"

namespace tovrak {

void WaitSeconds(float seconds) {
  GetClock().Sleep(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
}

void DispElaMsg(StatusPanel& panel, const std::string& text, int beeps) {
  try {
    panel.caption = text;
    panel.floodPercent = 100;
    Ui().ProcessEvents();
    for (int i = 0; i < beeps; ++i) Ui().Beep();
    WaitSeconds(0.2f);
    panel.floodPercent = 0;
  } catch (...) {
    ReportError("DispElaMsg", CurrentError());
  }
}

}  // namespace tovrak
