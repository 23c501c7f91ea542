// The service's status panel as state (one short message, shown by the
// window and printed by the headless host), and the routine that flashes a
// message in it.
#pragma once

#include <string>

namespace tovrak {

// One short message at a time and a fill level 0..100 (100 while flashing).
struct StatusPanel {
  std::string caption;
  int floodPercent = 0;
};

// Shows `text` in `panel`, fills it, lets pending events run so that it is
// painted, beeps `beeps` times, waits 0.2 s and empties the fill again.
void DispElaMsg(StatusPanel& panel, const std::string& text, int beeps = 2);

}  // namespace tovrak
