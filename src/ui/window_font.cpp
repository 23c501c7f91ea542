/*
 * Builds the window font from an ordered family list; Qt uses the first family that is installed.
 */
#include "ui/window_font.h"

#include <QStringList>

namespace tovrak {

QFont WindowFont(double pointSize) {
  QFont font;
  font.setFamilies(
      {"新細明體", "PMingLiU", "Noto Serif CJK TC", "Noto Sans CJK TC", "Noto Sans CJK JP"});
  font.setPointSizeF(pointSize);
  return font;
}

}  // namespace tovrak
