#include "service/scheduler.h"

#include <algorithm>
#include <map>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/date_format.h"
#include "base/error_labels.h"
#include "base/logs.h"
#include "base/service_work.h"
#include "base/text.h"
#include "db/headquarters.h"
#include "orders/daily_transfer.h"

namespace tovrak {

namespace {
constexpr int kRetryMs = 60000;

int DayOf(const DateTime& t) { return t.year * 10000 + t.month * 100 + t.day; }
}  // namespace

Scheduler::Scheduler(ServiceState& state, Headquarters& hq, ActivityLog& activity)
    : Scheduler(state, hq, activity, DefaultServiceHooks(hq, activity)) {}

Scheduler::Scheduler(ServiceState& state, Headquarters& hq, ActivityLog& activity,
                     ServiceHooks hooks)
    : state_(state),
      hq_(hq),
      activity_(activity),
      hooks_(std::move(hooks)),
      purgedDay_(DayOf(GetClock().Now())) {}

void Scheduler::AutoStart() {
  const ServiceWork work;  // nobody may have to answer for an automatic start
  try {
    WriteLog("TimerStart_Timer");
    state_.startTimer = {0, false};
    // A machine may boot before its database: an unattended service keeps
    // trying. A start already running (this fired inside it) decides alone.
    if (!StartService() && !inStart_) {
      state_.retryTimer = {kRetryMs, true};
      DispElaMsg(state_.status, "自動啟動失敗,1分鐘後重試");
    }
  } catch (...) {
    LogError("fmAutoSend_TimerStart_Timer", CurrentError());
  }
  Changed();
}

void Scheduler::Start() {
  StartService();
  Changed();
}

void Scheduler::Changed() const {
  try {
    if (changed) changed(state_);
  } catch (...) {
    LogError("fmAutoSend_StatusChanged", CurrentError());
  }
}

bool Scheduler::StartService() {
  if (inStart_) return false;
  inStart_ = true;
  bool started = false;
  try {
    state_.running = true;
    if (hooks_.connectServer(state_)) {
      const std::string message = "服務已啟動...(" + GeneralDateTime(GetClock().Now()) + ")";
      state_.status.caption = message;
      activity_.Write("START", message);
      state_.tick = {1000, true};
      state_.runningSinceMono = GetClock().Monotonic().count();
      // Without machines sharing the directory, this one always works on it.
      if (!hooks_.holdLease) state_.lease = LeaseState::Active;
      started = true;
    } else {
      state_.running = false;  // the activity log holds the connection failure
    }
  } catch (...) {
    LogError("fmAutoSend_cmdStart_Click", CurrentError());
  }
  // Any start, whatever its outcome, cancels the automatic one and its retries.
  state_.startTimer = {0, false};
  state_.retryTimer = {0, false};
  inStart_ = false;
  return started;
}

void Scheduler::Pause() {
  try {
    if (state_.busy) return;  // a pass is running: the pause is ignored
    state_.retryTimer = {0, false};
    state_.running = false;
    // The status panel says it in the operator's words; the activity
    // entry keeps the text that readers of the log look for.
    DispElaMsg(state_.status, "服務已暫停");
    activity_.Write("ShutDown", "*** Server ShutDown ***");
    state_.tick.enabled = false;
    // A paused service leaves the directory to a standby.
    if (hooks_.releaseLease) hooks_.releaseLease(state_);
  } catch (...) {
    LogError("fmAutoSend_cmdStop_Click", CurrentError());
  }
  Changed();
}

void Scheduler::TransferOrdersOf(const std::string& day) {
  // A box answered row by row would hold the transfer's transaction open.
  const ServiceWork work;
  hooks_.writeOrderByDate(state_, day);
}

bool Scheduler::HasConnection() const { return hq_.get() != nullptr; }

void Scheduler::DailyTransfer(LeaseState lease) {
  const DateTime now = GetClock().Now();
  // Only a missing incoming directory keeps the lease unknown: the
  // database answers all the same.
  auto reachable = [&] { return lease != LeaseState::Unknown || state_.orderDirMissing; };
  std::string untold;  // the day whose minute this tick saw
  if (IsTransferMinute(state_.settings, now) && minuteSeenOn_ != DayOf(now)) {
    minuteSeenOn_ = DayOf(now);
    const std::string day = TransferDay(now);
    // A connection that dropped while the service was idle is opened again first.
    if (!reachable() && hooks_.reconnect) {
      lease = hooks_.reconnect(state_);
      state_.lease = lease;
    }
    unrecorded_.insert(day);
    lookAfterTick_ = ticks_;
    untold = day;
  }
  // Nobody can be told to transfer: say so, and record the day later.
  auto missed = [&] {
    if (!untold.empty() && hooks_.reportMissedTransfer) hooks_.reportMissedTransfer(state_, untold);
  };
  if (!reachable()) return missed();
  // A database that did not answer is asked again a minute later (or at the next minute seen).
  if (!untold.empty()) recordAfterTick_ = ticks_;
  for (auto it = unrecorded_.begin(); it != unrecorded_.end() && ticks_ >= recordAfterTick_;) {
    const BookAnswer answer =
        hooks_.oweTransfer ? hooks_.oweTransfer(state_, *it) : BookAnswer::NoTable;
    if (answer == BookAnswer::Unreachable) {
      recordAfterTick_ = ticks_ + 60;
      return missed();
    }
    // Kept in memory, the day is this service's alone: a standby's would
    // be transferred again after the holder's, days later.
    if (answer == BookAnswer::NoTable && lease != LeaseState::Standby) owedHere_.insert(*it);
    it = unrecorded_.erase(it);
    lookAfterTick_ = std::min(lookAfterTick_, ticks_);  // a day newly owed is looked for at once
  }
  // Unknown here: only the incoming directory is missing, and the transfer
  // does not need it (a holder elsewhere meets this one at the day's lock).
  const bool holds = lease == LeaseState::Active || lease == LeaseState::Unknown;
  if (lease == LeaseState::Active && lastLease_ != LeaseState::Active && !retrySeconds_)
    lookAfterTick_ = ticks_;  // taken over: the days the holder left are looked for now
  lastLease_ = lease;
  if (!holds || ticks_ < lookAfterTick_) return;
  TransferOwedDays();
}

void Scheduler::TransferOwedDays() {
  constexpr long kLookSeconds = 60, kLongestRetry = 3600;
  lookAfterTick_ = ticks_ + kLookSeconds;
  std::set<std::string> days = owedHere_;
  if (hooks_.owedTransfers)
    if (const auto owed = hooks_.owedTransfers(state_)) days.insert(owed->begin(), owed->end());
  bool failed = false;
  std::map<std::string, std::string> told;
  for (const std::string& day : days) {  // "YYYY/MM/DD": oldest first
    ErrorInfo error;
    // Seen as under way while it runs: no pass runs meanwhile.
    state_.transferSinceMono = GetClock().Monotonic().count();
    Changed();
    const TransferOutcome outcome = hooks_.transferOwed(state_, day, error);
    state_.transferSinceMono = -1;
    state_.lastTransferEndMono = GetClock().Monotonic().count();
    if (outcome != TransferOutcome::Failed) {
      owedHere_.erase(day);
      continue;
    }
    // One day that cannot be transferred keeps no other day from it.
    failed = true;
    const std::string what = std::to_string(error.number) + " " + error.description;
    const auto last = failures_.find(day);
    if ((last == failures_.end() || last->second != what) && hooks_.reportFailedTransfer)
      hooks_.reportFailedTransfer(state_, day, error);
    told[day] = what;
  }
  // Only the days still failing are remembered: one that fails again later is told again.
  failures_ = std::move(told);
  if (!failed) {
    retrySeconds_ = 0;
    return;
  }
  retrySeconds_ = retrySeconds_ ? std::min(retrySeconds_ * 2, kLongestRetry) : kLookSeconds;
  lookAfterTick_ = ticks_ + retrySeconds_;
}

LeaseState Scheduler::ReconnectWhenLost(LeaseState lease) {
  if (lease != LeaseState::Unknown) {
    lostSinceTick_ = -1;
    return lease;
  }
  if (lostSinceTick_ < 0) lostSinceTick_ = ticks_;
  constexpr long kRetryTicks = kRetryMs / 1000;
  // The transfer minute opens it again by itself (once that day).
  if (!hooks_.reconnect || ticks_ - lostSinceTick_ < kRetryTicks || ticks_ < reconnectAfterTick_ ||
      IsTransferMinute(state_.settings, GetClock().Now()))
    return lease;
  reconnectAfterTick_ = ticks_ + kRetryTicks;
  return hooks_.reconnect(state_);
}

void Scheduler::Tick() {
  if (InCycle) {
    Changed();  // a pass under way lets events run: it can be seen meanwhile
    return;
  }
  if (inTick_) return;           // never re-entered
  if (state_.boardBusy) return;  // nor inside the board's query, which lets events run
  const ServiceWork work;        // its boxes must not hold the service
  inTick_ = true;
  try {
    // The logs' size limit also holds while the service runs for days.
    const int today = DayOf(GetClock().Now());
    if (today != purgedDay_) {
      purgedDay_ = today;
      PurgeLog();
      PurgeErrLog();
    }
    // Machines sharing the directory: only the lease holder works on it.
    const LeaseState lease =
        ReconnectWhenLost(hooks_.holdLease ? hooks_.holdLease(state_) : LeaseState::Active);
    state_.lease = lease;
    // The lease's statement answered on the service's connection: the
    // database is there, whoever opened the connection again (a pass with
    // files waiting opens it by itself), and its old failure no longer holds.
    if (hooks_.holdLease && lease != LeaseState::Unknown && !state_.orderDirMissing)
      state_.connectFailure.clear();
    DailyTransfer(lease);
    // The interval is read at every tick: a change in the window counts at once.
    if (lease != LeaseState::Standby &&
        static_cast<double>(TickCount) >= Val(state_.settings.CheckInterval)) {
      TickCount = 0;
      InCycle = true;
      hooks_.serviceWorking(state_, [this] { Changed(); });
      InCycle = false;
    }
    ++TickCount;
    ++ticks_;
  } catch (...) {
    // A tick that failed must not leave the service believing a pass or a
    // transfer still runs.
    InCycle = false;
    state_.transferSinceMono = -1;
    LogError(kTimer1TimerLabel, CurrentError());
  }
  inTick_ = false;
  Changed();
}

}  // namespace tovrak
