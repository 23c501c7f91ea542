// What the status page and the metrics read of the service: a snapshot the
// service publishes on its own thread after each pass and each change of
// state, read by the status server's threads. Publishing never waits on a
// reader, a reader never waits on a pass.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/settings.h"
#include "cycle/pass_counters.h"
#include "db/service_lease.h"

namespace tovrak {

// The seconds a receive pass took, as a histogram with fixed bounds.
struct DurationHistogram {
  static constexpr std::array<double, 9> kBounds = {0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60};
  std::array<long, kBounds.size()>
      buckets{};   // passes that took at most kBounds[i] (not cumulative)
  long count = 0;  // every pass, those above the last bound included
  double sum = 0;  // seconds, all passes
  void Add(double seconds);
};

struct ActivityLine {
  std::string time;  // "YYYY/MM/DD HH:MM:SS"
  std::string type;
  std::string message;
  bool failure = false;  // IsFailureLine
};

struct StatusSnapshot {
  std::string publishedAt;                 // "YYYY/MM/DD HH:MM:SS" by the program's clock
  long long publishedMono = 0;             // milliseconds on the monotonic clock
  std::string version;                     // VersionText()
  bool running = false;                    // started and not paused
  bool passRunning = false;                // a receive pass is under way
  LeaseState lease = LeaseState::Unknown;  // as the last tick found it
  // The service's own view of its database: running and its connection
  // answered at the last tick (the lease statement), or no lease in use;
  // with the directory missing, its last connection attempt succeeded.
  bool databaseUp = false;
  // The incoming directory was not there at the last tick (the lease is
  // then Unknown while the database may well answer); `orderDir` names it.
  bool orderDirMissing = false;
  std::string orderDir;
  std::string databaseProblem;     // why it is not reachable (host, port, reason; never a password)
  std::string lastPass;            // start of the last completed pass; empty: none yet
  long long lastPassEndMono = -1;  // when it ended, monotonic ms; -1: none since start-up
  // When it was last started or resumed, monotonic ms; -1: never. A pass is
  // expected within 3 check intervals of it when none ended since.
  long long runningSinceMono = -1;
  // When the step of the pass under way began (its listing with the size
  // check, or the file it handles), monotonic ms; -1 between passes.
  long long passStepMono = -1;
  // The longest a step may run before the pass counts as stuck
  // (PassStepLimitSeconds); 0: no limit.
  int passStepLimitSeconds = 0;
  // When the daily transfer under way began (its minute waited out
  // included), monotonic ms; -1 when none runs. When the last one ended,
  // -1: none. No pass runs meanwhile.
  long long transferSinceMono = -1;
  long long lastTransferEndMono = -1;
  long passCount = 0;
  int checkIntervalSeconds = 5;
  int filesWaiting = 0;                // incoming files of the kinds a pass handles, when published
  std::string orderDueTime;            // the board's rules (OrderDueTime)
  std::vector<ActivityLine> activity;  // the last 50 entries, oldest first
  PassCounters counts;
  DurationHistogram passSeconds;
  // For the status server's own board connection only: never rendered.
  Settings settings;
};

// The longest one step of a pass (the listing with its size check, or
// one file) may run before health calls the pass stuck: twice
// DBCommandTimeout (a statement may wait that long for a lock, and the
// failure's own writing once more) and a minute for connecting; 0 (no
// limit) when DBCommandTimeout is 0.
int PassStepLimitSeconds(const Settings& settings);

// The latest snapshot, handed from the service's thread to the readers.
class StatusSnapshots {
 public:
  void Publish(std::shared_ptr<const StatusSnapshot> snapshot) {
    std::lock_guard lock(mutex_);
    latest_ = std::move(snapshot);
  }
  // Null before the first publication.
  std::shared_ptr<const StatusSnapshot> Latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const StatusSnapshot> latest_;
};

}  // namespace tovrak
