// The service's own state: the settings it works with, whether it runs,
// the pass under way and how many ran, its timers and its status text. The
// scheduler and the headless host change it; a window observes it (and
// edits the settings between passes), no window is needed for it.
#pragma once

#include <memory>
#include <string>

#include "base/grid.h"
#include "base/settings.h"
#include "cycle/pass_status.h"
#include "db/service_lease.h"
#include "service/status_panel.h"
#include "service/status_snapshot.h"

namespace tovrak {

// A timer of the service: the host (the window's toolkit timer or the
// headless loop's deadline) fires it after `interval` while it is enabled.
struct TimerState {
  int interval = 0;  // milliseconds
  bool enabled = false;
};

class StoreConnectionCache;

struct ServiceState {
  // The settings the service works with. A pass, the transfer and the
  // lease work on a copy taken when they start: an edit meanwhile counts
  // from the next one.
  Settings settings;

  // Started and not paused (also while a start is connecting).
  bool running = false;
  // A receive pass runs: a pause waits for its end.
  bool busy = false;
  // A reader of the board on the service's thread waits and lets events
  // run: the tick holds off, so that no pass or transfer runs inside it.
  bool boardBusy = false;

  PassStatus pass;  // check times, the file being handled, the files of the pass
  // Why the last attempt to open the headquarters database failed (host,
  // port, database and the server's reason, never the password); empty
  // before any attempt and once one succeeds.
  std::string connectFailure;
  long passCount = 0;  // receive passes run since start-up (the board reads after each)
  // What the lease answered at the last tick; Active when no lease is in use.
  LeaseState lease = LeaseState::Unknown;
  // The lease was Unknown at the last tick only because the incoming
  // directory is missing (the database may answer); false otherwise.
  bool orderDirMissing = false;
  DurationHistogram passSeconds;    // how long the receive passes took
  long long lastPassEndMono = -1;   // when the last pass ended, monotonic ms; -1: none yet
  long long runningSinceMono = -1;  // when the service last started, monotonic ms; -1: never
  // Incoming files of the kinds a pass handles, counted as each pass ends.
  int filesWaiting = 0;
  // When the step of the pass under way began (the listing with its size
  // check, or the file being handled), monotonic ms; -1 between passes.
  long long passStepMono = -1;
  // When the daily transfer under way began (the rest of its minute waited
  // out included), monotonic ms; -1 when none runs. When the last one ended.
  long long transferSinceMono = -1;
  long long lastTransferEndMono = -1;
  // The stores' databases, opened by a pass and lent to the later passes'
  // files of the same store, until the program ends.
  // Made by the first pass.
  std::shared_ptr<StoreConnectionCache> storeConnections;
  Grid factories;      // "代號|工廠別", as loaded with the headquarters connection
  StatusPanel status;  // one short message: the last start, pause or refusal

  TimerState startTimer;  // one-shot automatic start, 30 s after start-up
  TimerState tick;        // the one-second tick, off while a pass runs
  // After a failed automatic start, runs the automatic start again every
  // minute until a start succeeds or the service is started or paused by hand.
  TimerState retryTimer;

  ServiceState() {
    factories.Reset(2, 1);
    factories.SetFormatString("代號|工廠別");
  }
};

}  // namespace tovrak
