// The lease of an incoming directory: several machines may watch the same
// directory (a shared mount), and only the one holding the lease in the
// headquarters database imports its files and runs the daily transfer.
// The lease belongs to a database session (an advisory lock on PostgreSQL,
// an application lock owned by the session on SQL Server), so it ends by
// itself when its holder dies or loses its connection, and a standby can
// take it over.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/errors.h"
#include "db/lease_life.h"
#include "db/sql_dialect.h"

namespace tovrak {

class ActivityLog;
class Headquarters;
class LeaseBeat;
struct Settings;

// The incoming directory as the lease names it: absolute, symbolic links
// resolved (as written when it cannot be resolved), no trailing separator.
// Machines that share a directory must mount it at the same path.
std::string NormalisedOrderDir(const std::string& orderDir);
// The 64-bit key of the lease of `orderDir`: FNV-1a of "Tovrak:" and the
// normalised directory, so every machine computes the same number.
std::int64_t LeaseKey(const std::string& orderDir);

// One text (a statement on PostgreSQL, a batch on SQL Server, leaving no
// session setting changed) that makes this session hold the lease `key`:
// finds it already held by this session, or takes it without waiting. One row with
// the column "lease": 1 held by this session already, 2 taken now, 0 held
// by another session.
std::string TakeLeaseSql(const SqlDialect& dialect, std::int64_t key);
// Gives the lease `key` of this session back (once taken, once given).
std::string ReleaseLeaseSql(const SqlDialect& dialect, std::int64_t key);
// The application lock's resource name on SQL Server.
std::string LeaseResource(std::int64_t key);

enum class LeaseState {
  Unknown,  // not asked yet, or the statement could not run (no connection)
  Active,   // this session holds the lease: it may touch the files
  Standby,  // another session holds it: touch nothing
};

class ServiceLease {
 public:
  // A lease of this process (CurrentHolderName).
  ServiceLease();
  // A lease held under `holder`'s name: a test standing for another
  // process, whose connections carry that holder's mark.
  explicit ServiceLease(std::string holder);
  ~ServiceLease();
  ServiceLease(const ServiceLease&) = delete;
  ServiceLease& operator=(const ServiceLease&) = delete;

  // Makes hq's current session hold the lease of settings.OrderDir. Active
  // when it holds it (taken now or before, on this very session: a session
  // opened by a reconnection takes it anew); Standby when another session
  // holds it; Unknown when the statement failed or the directory does not
  // exist (a share not mounted yet: its key would be that of a spelling,
  // so nothing is held and any lease held is given back). Only Active
  // allows a file to be touched. The key follows the directory: a
  // directory that resolves elsewhere gives the old lease back first.
  //
  // A holder proves it is alive (LeaseBeat; while its beat has no
  // connection of its own, on hq's connection at each Hold and StillHeld).
  // Found held by another session, the lease is taken over at once when
  // that session is this process's own earlier one (a broken connection the
  // server has not noticed yet: the same session id and login time), or
  // when the holder's sign of life has not changed for LeaseTimeout seconds
  // (never less than kLeaseTimeoutFloorSeconds) as this service's own
  // steady clock (GetClock().Monotonic()) sees it between its calls: the
  // server's clock is never compared. The silent holder's sessions (every
  // one carrying its mark) are ended on the server first.
  //
  // Writes one activity line when this service starts standing by ("待命"),
  // one when it takes the lease over after standing by ("接手"), one when
  // it ends another session to do so, and once a line ("設定") when
  // LeaseTimeout is below the floor.
  LeaseState Hold(Headquarters& hq, const Settings& settings, ActivityLog& activity);
  // Before a file is touched inside a pass: true while the lease is still
  // this session's. Cheap while the holder's signs of life go through;
  // after a silence (the process was frozen) it asks the server again.
  // Beats on hq's connection when the beat has no connection of its own.
  bool StillHeld(Headquarters& hq, const Settings& settings, ActivityLog& activity);
  // Gives the lease back when this session holds it (the pause button);
  // errors are ignored: a lost session holds nothing anyway.
  void Release(Headquarters& hq);

  LeaseState state() const { return state_; }
  // Why the last Hold gave Unknown (the failed statement's error, or the
  // missing directory, error 76).
  const ErrorInfo& LastError() const { return lastError_; }
  // The last Hold gave Unknown because the incoming directory does not
  // exist, not because the database failed: the connection may well answer.
  bool DirectoryMissing() const { return directoryMissing_; }

 private:
  int Take(Headquarters& hq);
  // LeaseTimeout raised to the floor, said once per value set.
  int TimeoutSeconds(const Settings& settings, ActivityLog& activity);
  // Ends the session holding the lease when it is this process's earlier
  // one or its holder is silent; true when one was ended.
  bool EndHolder(Headquarters& hq, const Settings& settings, ActivityLog& activity);
  void StartBeat(Headquarters& hq, const Settings& settings, ActivityLog& activity);
  // A sign of life on hq's connection, when the beat's own connection failed.
  void BeatHere(Headquarters& hq);

  ErrorInfo lastError_;
  bool directoryMissing_ = false;
  const std::string holder_;  // this service as the lease row names it
  LeaseState state_ = LeaseState::Unknown;
  bool stoodBy_ = false;  // standing by since the lease was last held
  bool haveKey_ = false;
  std::int64_t key_ = 0;
  std::string dir_;
  std::unique_ptr<LeaseBeat> beat_;  // while Active and the lease row could be written
  bool rowRefusedTold_ = false;      // the lease row could not be written: said once
  std::chrono::steady_clock::time_point rowRetryAt_{};  // when to write a refused row again
  bool endRefusedTold_ = false;  // another session could not be ended: said once
  int floorToldFor_ = 0;         // the LeaseTimeout whose raise was said
  // The session that took the lease last (id, login time as exact text):
  // this process's own earlier session once a reconnection replaced it.
  long ownSession_ = 0;
  std::string ownStarted_;
  // The other holder's row as last seen changing, and when (GetClock().Monotonic()).
  bool watching_ = false;
  LeaseRowSeen watched_;
  std::chrono::milliseconds watchedSince_{0};
};

}  // namespace tovrak
