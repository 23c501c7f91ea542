// The service's control: the automatic start 30 seconds after start-up, the
// one-second tick that runs the daily transfer check and, every check
// interval, a receive pass, and start and pause. The host owns the timers
// of ServiceState and calls these when they fire; the flags that keep work
// from overlapping live here, because a toolkit timer fires again inside
// any nested event loop.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/service_lease.h"
#include "orders/orders_to_sales.h"
#include "orders/transfer_book.h"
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
  // The daily transfer. The POTime minute makes yesterday owed, whoever
  // sees it: recorded on the headquarters database, or kept in memory when
  // it has no table for it (NoTable).
  std::function<BookAnswer(ServiceState&, const std::string&)> oweTransfer;
  // The days owed on the server, oldest first; nullopt when none can be read.
  std::function<std::optional<std::vector<std::string>>(ServiceState&)> owedTransfers;
  // Transfers an owed day; a failure's error goes to the third argument.
  std::function<TransferOutcome(ServiceState&, const std::string&, ErrorInfo&)> transferOwed;
  // A transfer of an owed day failed for the first time, or with another error.
  std::function<void(ServiceState&, const std::string&, const ErrorInfo&)> reportFailedTransfer;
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
// a receive pass with the importers, the daily transfer's days kept in
// TovrakTransfer, TransferOwedDay and WritePO_Order, and the lease of the incoming directory on
// hq's session. Each works on a PassContext with a copy of the state's settings taken when it
// starts. Both must outlive the hooks.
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
  // turned since the last purge (start-up purges the first time). A pass
  // runs not while another machine holds the lease (a pass whose lease is
  // unknown asks again once it has the database: it may have to reconnect).
  //
  // The daily transfer: the first tick in the POTime minute makes
  // yesterday owed, on a standby too (a service paused over the minute sees
  // nothing). A minute that finds the database out of reach is reported,
  // and the day is recorded as soon as the database answers. The service
  // that holds the lease (or uses none, or holds none only because the
  // incoming directory is missing) transfers the owed days, oldest first:
  // at once when a day became owed or the lease was taken, else once a
  // minute. A transfer that fails is tried again after 1 minute, then after
  // twice as long each time up to an hour (the other owed days are tried
  // all the same), and is told only when it first fails and when its
  // error changes.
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
  void DailyTransfer(LeaseState lease);
  void TransferOwedDays();
  // A connection lost while there was nothing to import is opened again a
  // minute after it was found lost, then once a minute until it answers:
  // the lease, the status page and its health check see the database back
  // without waiting for a file (a pass with files reconnects by itself).
  LeaseState ReconnectWhenLost(LeaseState lease);
  long lostSinceTick_ = -1;           // the tick that first found the lease unknown; -1: known
  long reconnectAfterTick_ = 0;       // the next reconnection is tried from this tick on
  int minuteSeenOn_ = 0;              // yyyymmdd whose transfer minute was seen
  std::set<std::string> unrecorded_;  // owed days the server has not been told yet
  long recordAfterTick_ = 0;          // they are told from this tick on
  std::set<std::string> owedHere_;    // owed days kept in memory (the server has no table)
  LeaseState lastLease_ = LeaseState::Unknown;
  long lookAfterTick_ = 0;  // owed days are looked for from this tick on
  long retrySeconds_ = 0;   // the wait after the last failed transfer; 0: none failed
  std::map<std::string, std::string> failures_;  // failing days and the error told of each
  long ticks_ = 0;                               // ticks since the scheduler was made
};

}  // namespace tovrak
