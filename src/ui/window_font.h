// The window's font: 新細明體 12 point, or the closest Traditional Chinese
// Ming face installed (Noto Serif CJK TC on Debian).
#pragma once

#include <QFont>

namespace tovrak {

QFont WindowFont(double pointSize = 12);

}  // namespace tovrak
