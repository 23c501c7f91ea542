// Which lines of the activity grid a person may want out of the way, and
// which are failures (painted red): read from a line's type and message,
// a folded line's count included.
#pragma once

#include <array>
#include <string>

#include "base/activity_kinds.h"

namespace tovrak {

enum class ActivityFilter { All, HideRoutine, FailuresOnly };
// The choices as the status tab offers them, in the enum's order.
inline constexpr std::array<const char*, 3> kActivityFilterTitles = {"全部紀錄", "隱藏例行紀錄",
                                                                     "只顯示失敗"};

bool ShowsLine(ActivityFilter filter, const std::string& type, const std::string& message);

}  // namespace tovrak
