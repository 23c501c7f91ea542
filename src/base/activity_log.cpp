/*
 * Fans each written entry out to the subscribed listeners, kept as token and listener pairs in
 * subscription order; tokens come from a counter that starts at 1 and never repeats.
 */
#include "base/activity_log.h"

#include <algorithm>

#include "base/clock.h"
#include "base/date_format.h"
#include "base/error_labels.h"
#include "base/errors.h"
#include "base/logs.h"

namespace tovrak {

int ActivityLog::Subscribe(Listener listener) {
  const int token = nextToken_++;
  listeners_.emplace_back(token, std::move(listener));
  return token;
}

void ActivityLog::Unsubscribe(int token) {
  // An unknown token removes nothing.
  std::erase_if(listeners_, [token](const auto& l) { return l.first == token; });
}

void ActivityLog::Write(const std::string& type, const std::string& message) {
  try {
    // Lowercase mm right after HH gives minutes, since FormatDate ignores case.
    const ActivityEntry entry{FormatDate(GetClock().Now(), "YYYY/MM/DD HH:mm:SS"), type, message};
    // A listener may unsubscribe while it is called: walk a copy.
    const auto listeners = listeners_;
    for (const auto& [token, listener] : listeners) listener(entry);
  } catch (...) {
    LogError(kWriteFGLogLabel, CurrentError());
  }
}

}  // namespace tovrak
