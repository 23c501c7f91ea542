// Which lines of the activity grid a person may want out of the way, and
// which are failures (painted red): read from a line's type and message,
// a folded line's count included.
#pragma once

#include <array>
#include <string>

namespace tovrak {

enum class ActivityFilter { All, HideRoutine, FailuresOnly };
// The choices as the status tab offers them, in the enum's order.
inline constexpr std::array<const char*, 3> kActivityFilterTitles = {"全部紀錄", "隱藏例行紀錄",
                                                                     "只顯示失敗"};

// A file that failed, a connection that failed, a setting missing, a
// transfer that could not be done.
bool IsFailureLine(const std::string& type, const std::string& message);
// What every pass says again about files left in the incoming directory:
// the customer file already converted, a price-change or category file
// copied to the download area again.
bool IsRoutineLine(const std::string& type, const std::string& message);
bool ShowsLine(ActivityFilter filter, const std::string& type, const std::string& message);

}  // namespace tovrak
