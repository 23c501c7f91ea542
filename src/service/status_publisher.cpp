#include "service/status_publisher.h"

#include <algorithm>
#include <memory>

#include "base/activity_kinds.h"
#include "base/activity_log.h"
#include "base/app_info.h"
#include "base/clock.h"
#include "base/date_format.h"
#include "base/file_system.h"
#include "base/text.h"
#include "cycle/service_working.h"

namespace tovrak {

StatusPublisher::StatusPublisher(ActivityLog& activity, StatusSnapshots& snapshots)
    : activity_(activity), snapshots_(snapshots) {
  token_ = activity_.Subscribe([this](const ActivityEntry& entry) {
    std::lock_guard lock(mutex_);
    lines_.push_back(
        {entry.time, entry.type, entry.message, IsFailureLine(entry.type, entry.message)});
    if (lines_.size() > kActivityLines) lines_.pop_front();
    ++activitySeen_;
  });
}

StatusPublisher::~StatusPublisher() { activity_.Unsubscribe(token_); }

void StatusPublisher::Publish(const ServiceState& state) {
  Shown shown{state.running,
              state.busy,
              state.passStepMono,
              state.lease,
              state.orderDirMissing,
              state.connectFailure,
              state.pass.LastCheckTime,
              state.passCount,
              state.lastPassEndMono,
              state.runningSinceMono,
              state.transferSinceMono,
              state.lastTransferEndMono,
              state.filesWaiting,
              0,
              state.settings};
  {
    std::lock_guard lock(mutex_);
    shown.activitySeen = activitySeen_;
  }
  if (last_ && *last_ == shown) return;

  auto s = std::make_shared<StatusSnapshot>();
  Clock& clock = GetClock();
  s->publishedAt = GeneralDateTime(clock.Now());
  s->publishedMono = clock.Monotonic().count();
  s->version = VersionText();
  s->running = state.running;
  s->passRunning = state.busy;
  s->passStepMono = state.busy ? state.passStepMono : -1;
  s->passStepLimitSeconds = PassStepLimitSeconds(state.settings);
  s->lease = state.lease;
  // The lease statement runs on the service's own connection at every
  // tick: an answer (held or standing by) means the database answered
  // within the last second; Unknown means the statement could not run.
  // A missing directory asks nothing of the database: then the last
  // connection attempt tells (the lost connection is tried again every
  // minute, and a failure sets connectFailure).
  s->databaseUp = state.running && state.connectFailure.empty() &&
                  (state.lease != LeaseState::Unknown || state.orderDirMissing);
  s->databaseProblem = state.connectFailure;
  s->orderDirMissing = state.orderDirMissing;
  s->orderDir = state.settings.OrderDir;
  s->lastPass = state.pass.LastCheckTime;
  s->lastPassEndMono = state.lastPassEndMono;
  s->runningSinceMono = state.runningSinceMono;
  s->transferSinceMono = state.transferSinceMono;
  s->lastTransferEndMono = state.lastTransferEndMono;
  s->passCount = state.passCount;
  s->checkIntervalSeconds = std::max(1, static_cast<int>(Val(state.settings.CheckInterval)));
  s->filesWaiting = state.filesWaiting;
  s->orderDueTime = state.settings.OrderDueTime;
  {
    std::lock_guard lock(mutex_);
    s->activity.assign(lines_.begin(), lines_.end());
  }
  s->counts = state.pass.counts;
  s->passSeconds = state.passSeconds;
  s->settings = state.settings;
  snapshots_.Publish(std::move(s));
  last_ = std::move(shown);
}

}  // namespace tovrak
