#include "shell/scheduler.h"

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/date_format.h"
#include "base/error_labels.h"
#include "base/logs.h"
#include "base/service_work.h"
#include "base/text.h"
#include "db/headquarters.h"
#include "orders/daily_transfer.h"
#include "shell/main_model.h"

namespace tovrak {

namespace {
constexpr int kRetryMs = 60000;

int DayOf(const DateTime& t) { return t.year * 10000 + t.month * 100 + t.day; }
}  // namespace

Scheduler::Scheduler(MainModel& model, Headquarters& hq, ActivityLog& activity)
    : Scheduler(model, hq, activity, DefaultServiceHooks(hq, activity)) {}

Scheduler::Scheduler(MainModel& model, Headquarters& hq, ActivityLog& activity, ServiceHooks hooks)
    : model_(model),
      hq_(hq),
      activity_(activity),
      hooks_(std::move(hooks)),
      purgedDay_(DayOf(GetClock().Now())) {}

void Scheduler::TimerStart_Timer() {
  const ServiceWork work;  // nobody may have to answer for an automatic start
  try {
    WriteLog("TimerStart_Timer");
    model_.TimerStart = {0, false};
    // A machine may boot before its database: an unattended service keeps
    // trying. A start already running (this fired inside it) decides alone.
    if (!Start() && !inStart_) {
      model_.TimerRetry = {kRetryMs, true};
      DispElaMsg(model_.elaMsg, "自動啟動失敗,1分鐘後重試");
    }
  } catch (...) {
    LogError("fmAutoSend_TimerStart_Timer", CurrentError());
  }
}

void Scheduler::cmdStart_Click() { Start(); }

bool Scheduler::Start() {
  if (inStart_) return false;
  inStart_ = true;
  bool started = false;
  try {
    model_.SetInitMode();
    if (hooks_.connectServer(model_)) {
      const std::string message = "服務已啟動...(" + GeneralDateTime(GetClock().Now()) + ")";
      model_.elaMsg.caption = message;
      activity_.Write("START", message);
      model_.Timer1 = {1000, true};
      started = true;
    } else {
      model_.SetOffLineMode();  // the activity log holds the connection failure
    }
  } catch (...) {
    LogError("fmAutoSend_cmdStart_Click", CurrentError());
  }
  // Any start, whatever its outcome, cancels the automatic one and its retries.
  model_.TimerStart = {0, false};
  model_.TimerRetry = {0, false};
  inStart_ = false;
  return started;
}

void Scheduler::cmdStop_Click() {
  try {
    if (model_.CycleBusy) return;  // a pass is running: the click is ignored
    model_.TimerRetry = {0, false};
    model_.SetOffLineMode();
    const std::string message = "*** Server ShutDown ***";
    DispElaMsg(model_.elaMsg, message);
    activity_.Write("ShutDown", message);
    model_.Timer1.enabled = false;
    // A paused service leaves the directory to a standby.
    if (hooks_.releaseLease) hooks_.releaseLease(model_);
  } catch (...) {
    LogError("fmAutoSend_cmdStop_Click", CurrentError());
  }
}

void Scheduler::WriteOrderByDate(const std::string& date) {
  // A box answered row by row would hold the transfer's transaction open.
  const ServiceWork work;
  hooks_.writeOrderByDate(model_, date);
}

bool Scheduler::HasConnection() const { return hq_.get() != nullptr; }

void Scheduler::TransferOrCatchUp(LeaseState lease) {
  const DateTime now = GetClock().Now();
  if (lease == LeaseState::Unknown && IsTransferMinute(model_.settings, now) &&
      missedReportedOn_ != DayOf(now)) {
    // The transfer's time has come: a connection that dropped while the
    // service was idle is opened again first (once that day).
    missedReportedOn_ = DayOf(now);
    if (hooks_.reconnect) lease = hooks_.reconnect(model_);
    if (lease == LeaseState::Unknown) {
      // Nobody can be told to transfer: say so once, and do it later.
      missedDay_ = TransferDay(now);
      if (hooks_.reportMissedTransfer) hooks_.reportMissedTransfer(model_, missedDay_);
    }
  }
  if (lease != LeaseState::Active) return;
  // Back within the transfer minute: the transfer of the minute does it.
  if (IsTransferMinute(model_.settings, now) && missedDay_ == TransferDay(now)) missedDay_.clear();
  if (!missedDay_.empty() && hooks_.catchUpTransfer && ticks_ >= catchUpAfterTick_) {
    const std::string day = missedDay_;
    if (hooks_.catchUpTransfer(model_, day)) {
      if (missedDay_ == day) missedDay_.clear();
    } else {
      catchUpAfterTick_ = ticks_ + kRetryMs / 1000;
    }
  }
  const std::string failed = hooks_.dailyTransferCheck(model_);
  if (!failed.empty()) {
    missedDay_ = failed;
    catchUpAfterTick_ = ticks_ + kRetryMs / 1000;
  }
}

void Scheduler::Timer1_Timer() {
  if (inTick_ || InCycle) return;  // never re-entered
  if (model_.BoardBusy) return;    // nor inside the board's query, which lets events run
  const ServiceWork work;          // its boxes must not hold the service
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
    const LeaseState lease = hooks_.holdLease ? hooks_.holdLease(model_) : LeaseState::Active;
    TransferOrCatchUp(lease);
    // The interval is read at every tick: a change in the window counts at once.
    if (lease != LeaseState::Standby &&
        static_cast<double>(TickCount) >= Val(model_.settings.CheckInterval)) {
      TickCount = 0;
      InCycle = true;
      hooks_.serviceWorking(model_);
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
}

}  // namespace tovrak
