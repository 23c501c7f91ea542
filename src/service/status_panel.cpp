/*
 * Flashes a message in the status panel: sets the caption and full fill, lets events repaint,
 * beeps, waits 0.2 s, clears the fill; exceptions are reported, not thrown.
 */
#include "service/status_panel.h"

#include "base/clock.h"
#include "base/logs.h"
#include "base/ui_port.h"

namespace tovrak {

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
