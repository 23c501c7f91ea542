#include "service/scheduler.h"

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

void Scheduler::TransferOrCatchUp(LeaseState lease) {
  const DateTime now = GetClock().Now();
  if (lease == LeaseState::Unknown && IsTransferMinute(state_.settings, now) &&
      missedReportedOn_ != DayOf(now)) {
    // The transfer's time has come: a connection that dropped while the
    // service was idle is opened again first (once that day).
    missedReportedOn_ = DayOf(now);
    if (hooks_.reconnect) lease = hooks_.reconnect(state_);
    if (lease == LeaseState::Unknown) {
      // Nobody can be told to transfer: say so once, and do it later.
      missedDay_ = TransferDay(now);
      if (hooks_.reportMissedTransfer) hooks_.reportMissedTransfer(state_, missedDay_);
    }
  }
  if (lease != LeaseState::Active) return;
  // Back within the transfer minute: the transfer of the minute does it.
  if (IsTransferMinute(state_.settings, now) && missedDay_ == TransferDay(now)) missedDay_.clear();
  if (!missedDay_.empty() && hooks_.catchUpTransfer && ticks_ >= catchUpAfterTick_) {
    const std::string day = missedDay_;
    if (hooks_.catchUpTransfer(state_, day)) {
      if (missedDay_ == day) missedDay_.clear();
    } else {
      catchUpAfterTick_ = ticks_ + kRetryMs / 1000;
    }
  }
  const std::string failed = hooks_.dailyTransferCheck(state_);
  if (!failed.empty()) {
    missedDay_ = failed;
    catchUpAfterTick_ = ticks_ + kRetryMs / 1000;
  }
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
    TransferOrCatchUp(lease);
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
    // A tick that failed must not leave the service believing a pass still runs.
    InCycle = false;
    LogError(kTimer1TimerLabel, CurrentError());
  }
  inTick_ = false;
  Changed();
}

}  // namespace tovrak
