// Puts a window in the bottom-right corner of its screen, just above a
// 25-pixel task bar.
#pragma once

class QWidget;

namespace tovrak {

void PlaceBottomRight(QWidget* window);

// PlaceBottomRight now, and again when `window` is next shown: only a shown
// window has its title bar, so only then is its whole frame known. Once more
// just after, for desktops that add the frame a moment after showing.
void PlaceBottomRightWhenShown(QWidget* window);

}  // namespace tovrak
