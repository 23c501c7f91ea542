// The service's control: the automatic start 30 seconds after start-up, the
// one-second tick that runs the daily transfer check and, every check
// interval, a receive pass, and start and pause. The host owns the timers
// of ServiceState and calls these when they fire; the flags that keep work
// from overlapping live here, because a toolkit timer fires again inside
// any nested event loop.
#pragma once

#include <functional>
#include <string>

#include "db/service_lease.h"
#include "service/service_control.h"
#include "service/service_state.h"

namespace tovrak {

class ActivityLog;
class Headquarters;

// What the scheduler drives; the defaults are the program's own routines.
struct ServiceHooks {
  std::function<bool(ServiceState&)> connectServer;  // open the headquarters database
  // One receive pass; it calls `progress` as it starts and at each step
  // (the scheduler then tells `changed`).
  std::function<void(ServiceState&, const std::function<void()>& progress)> serviceWorking;
  // Orders to sales at POTime; the day of a transfer that failed, else "".
  std::function<std::string(ServiceState&)> dailyTransferCheck;
  // The transfer of a day missed at its time, done now; true when done.
  std::function<bool(ServiceState&, const std::string&)> catchUpTransfer;
  // Opens the headquarters connection again when it no longer answers and
  // asks for the lease anew (the transfer minute found it Unknown).
  std::function<LeaseState(ServiceState&)> reconnect;
  // The transfer minute came while the database could not be reached.
  std::function<void(ServiceState&, const std::string&)> reportMissedTransfer;
  std::function<void(ServiceState&, const std::string&)> writeOrderByDate;  // by hand, a chosen day
  // Whether this machine may work on the incoming directory now (the lease
  // shared with the other machines watching it); empty: always Active.
  std::function<LeaseState(ServiceState&)> holdLease;
  std::function<void(ServiceState&)> releaseLease;  // the service paused; may be empty
};

// The program's own routines on `hq`, writing to `activity`: ConnectServer,
// a receive pass with the importers, the daily transfer check and
// WritePO_Order, and the lease of the incoming directory on hq's session.
// Each works on a PassContext with a copy of the state's settings taken
// when it starts. Both must outlive the hooks.
ServiceHooks DefaultServiceHooks(Headquarters& hq, ActivityLog& activity);

class Scheduler : public ServiceControl {
 public:
  // The state, the headquarters connection and the activity log must
  // outlive the scheduler.
  Scheduler(ServiceState& state, Headquarters& hq, ActivityLog& activity);
  Scheduler(ServiceState& state, Headquarters& hq, ActivityLog& activity, ServiceHooks hooks);

  // The start timer or the retry timer fired: the automatic start. When it
  // fails, the service stays stopped and the retry timer runs it again
  // every minute; any start or pause by hand ends the retries.
  void AutoStart() override;
  void Start() override;  // a failure is not retried
  void Pause() override;  // ignored while a pass runs; gives the lease back
  // The tick; it also purges the logs over their limit once the day has
  // turned since the last purge (start-up purges the first time). The
  // daily transfer runs only while this machine holds the lease, a pass
  // not while another machine holds it (a pass whose lease is unknown
  // asks again once it has the database: it may have to reconnect).
  // A transfer minute that finds the database out of reach is reported,
  // and that day's transfer, like one that failed, is done at the first
  // tick that holds the lease again (then once a minute until it works).
  void Tick() override;
  void TransferOrdersOf(const std::string& day) override;
  // True once the headquarters connection has been made (or tried).
  bool HasConnection() const override;

  // Told after each automatic start, start, pause and tick (also a tick
  // that found a pass running), as a pass starts and at each of its steps,
  // on the service's thread: the state may have changed. May be empty.
  std::function<void(const ServiceState&)> changed;

  // Ticks since the last pass; kept across pause and start. Wider than the
  // old 16-bit counter, so any check interval is reached.
  long TickCount = 0;
  bool InCycle = false;

 private:
  bool StartService();  // true when the service started
  void Changed() const;

  ServiceState& state_;
  Headquarters& hq_;
  ActivityLog& activity_;
  ServiceHooks hooks_;
  bool inTick_ = false;   // a tick is running (it may let events run)
  bool inStart_ = false;  // a start is running (connecting may take seconds)
  int purgedDay_ = 0;     // yyyymmdd of the last purge of the logs
  void TransferOrCatchUp(LeaseState lease);
  // A connection lost while there was nothing to import is opened again a
  // minute after it was found lost, then once a minute until it answers:
  // the lease, the status page and its health check see the database back
  // without waiting for a file (a pass with files reconnects by itself).
  LeaseState ReconnectWhenLost(LeaseState lease);
  long lostSinceTick_ = -1;      // the tick that first found the lease unknown; -1: known
  long reconnectAfterTick_ = 0;  // the next reconnection is tried from this tick on
  std::string missedDay_;        // a day whose transfer is still to do ("YYYY/MM/DD")
  int missedReportedOn_ = 0;     // yyyymmdd whose transfer minute was reported missed
  long catchUpAfterTick_ = 0;    // a failed catch-up is tried again from this tick on
  long ticks_ = 0;               // ticks since the scheduler was made
};

}  // namespace tovrak
