// Publishes what the status page shows of the service: after each start,
// pause and tick, as a pass starts and as each of its files begins, the
// scheduler hands the state here, and a snapshot is
// built and handed to the status server's readers when anything it shows
// changed. Runs on the service's thread and never asks the database.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "service/service_state.h"
#include "service/status_snapshot.h"

namespace tovrak {

class ActivityLog;

class StatusPublisher {
 public:
  static constexpr size_t kActivityLines = 50;

  // Listens to `activity` (keeping its last 50 entries) until destroyed.
  // Both must outlive the publisher.
  StatusPublisher(ActivityLog& activity, StatusSnapshots& snapshots);
  ~StatusPublisher();
  StatusPublisher(const StatusPublisher&) = delete;
  StatusPublisher& operator=(const StatusPublisher&) = delete;

  // Builds the snapshot of `state` and publishes it, unless nothing it
  // shows changed since the last one. The files waiting are those the
  // last pass's end counted.
  void Publish(const ServiceState& state);

 private:
  // What a snapshot shows, to tell whether a new one is needed.
  struct Shown {
    bool running = false;
    bool busy = false;
    long long passStepMono = -1;
    LeaseState lease = LeaseState::Unknown;
    bool orderDirMissing = false;
    std::string connectFailure;
    std::string lastPass;
    long passCount = 0;
    long long lastPassEndMono = -1;
    long long runningSinceMono = -1;
    long long transferSinceMono = -1;
    long long lastTransferEndMono = -1;
    int filesWaiting = 0;
    long activitySeen = 0;
    Settings settings;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  ActivityLog& activity_;
  StatusSnapshots& snapshots_;
  int token_ = 0;

  std::mutex mutex_;  // the lines may be written on another thread than Publish's
  std::deque<ActivityLine> lines_;
  long activitySeen_ = 0;

  std::optional<Shown> last_;
};

}  // namespace tovrak
