// Puts a window in the bottom-right corner of its screen, just above a
// 25-pixel task bar.
#pragma once

class QWidget;

namespace tovrak {

void PlaceBottomRight(QWidget* window);

}  // namespace tovrak
