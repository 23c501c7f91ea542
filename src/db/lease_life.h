// The lease holder's signs of life. The lease itself belongs to a database
// session, and a server keeps the session of a frozen process (a hang, a
// stalled machine: its kernel still answers the keepalives), so the holder
// also writes a row of the table TovrakLease every second from a connection
// of its own. A standby that sees no new sign of life for LeaseTimeout
// seconds ends the holder's session on the server, which ends the lease and
// fences the frozen process: every statement of its session fails after that.
//
// Ending another session needs rights: on PostgreSQL the same login as the
// holder (or membership of pg_signal_backend); on SQL Server VIEW SERVER
// STATE (to see the session's application lock) and ALTER ANY CONNECTION
// (KILL). Without them the statement ends nothing (or is refused) and the
// standby keeps standing by, as before.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "db/sql_dialect.h"

namespace tovrak {

// A new name of a lease holder: host, process id and a random number. A
// service takes one for its life, so a row naming it belongs to that very
// service, even when written by an earlier session of it.
std::string NewLeaseHolderName();

// Writes the lease row of `key`: this session (the one holding the lease)
// of `holder` is its holder, alive now. Run right after the lease is taken.
std::string WriteLeaseRowSql(const SqlDialect& dialect, std::int64_t key,
                             const std::string& orderDir, const std::string& holder);
// The sign of life: updates the row's time when it still names `session`
// (the holder's lease session) and `holder`. No row changed: another
// machine has taken the lease over.
std::string BeatLeaseSql(const SqlDialect& dialect, std::int64_t key, long session,
                         const std::string& holder);
// This session's id on the server (pg_backend_pid(), @@SPID), column "id".
std::string SessionIdSql(const SqlDialect& dialect);
// Ends the session that holds lease `key` when its row shows no sign of
// life for `silentSeconds`, or names `holder` (the service's own earlier
// session, left behind by a broken connection). One row with "ended" (1
// when a session was ended, else 0) and "own" (1 for the own session).
std::string EndSilentHolderSql(const SqlDialect& dialect, std::int64_t key, int silentSeconds,
                               const std::string& holder);

// Proves life every second by running `beatSql` (BeatLeaseSql) on a
// connection of its own opened with `connStr` on a thread of its own. It
// never logs and never lets the window's events run; a failed connection is
// opened again at the next beat. Stops (and joins) when destroyed.
class LeaseBeat {
 public:
  LeaseBeat(std::string connStr, std::string sqlDriver, std::string beatSql);
  ~LeaseBeat();
  LeaseBeat(const LeaseBeat&) = delete;
  LeaseBeat& operator=(const LeaseBeat&) = delete;

  // The row no longer names this holder: the lease has been taken over.
  bool Lost() const { return lost_; }
  // Seconds since the last beat the server took (since the start before one).
  double SecondsSinceBeat() const;

 private:
  void Run();

  const std::string connStr_, sqlDriver_, sql_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};
  std::atomic<std::int64_t> lastBeat_;  // steady clock, nanoseconds
  std::thread thread_;
};

}  // namespace tovrak
