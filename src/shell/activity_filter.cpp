/*
 * Decides whether a line shows under the chosen filter, using IsRoutineLine and IsFailureLine from
 * the activity kinds.
 */
#include "shell/activity_filter.h"

namespace tovrak {

bool ShowsLine(ActivityFilter filter, const std::string& type, const std::string& message) {
  switch (filter) {
    case ActivityFilter::All:
      return true;
    case ActivityFilter::HideRoutine:
      return !IsRoutineLine(type, message);
    case ActivityFilter::FailuresOnly:
      return IsFailureLine(type, message);
  }
  return true;
}

}  // namespace tovrak
