// The lease holder's signs of life. The lease itself belongs to a database
// session, and a server keeps the session of a frozen process (a hang, a
// stalled machine: its kernel still answers the keepalives), so the holder
// also writes a row of the table TovrakLease every second from a connection
// of its own. A standby that sees the row's sign of life unchanged for
// LeaseTimeout seconds of its own steady clock ends the holder's sessions on
// the server (the one holding the lease and every other one carrying the
// holder's mark), which ends the lease and fences the frozen process: every
// statement of its sessions fails after that, and none of its transactions
// keeps rows locked in any database.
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

// The beat's own limits, in seconds: to open its connection, and to run its
// statement. A live holder's beat is late by at most about their sum.
inline constexpr int kBeatConnectSeconds = 3;
inline constexpr int kBeatStatementSeconds = 2;
// The least LeaseTimeout: twice the longest a live holder's beat may be held
// up (its connection opened again, and its statement), so that one slow
// beat never ends a live holder. A setting below it counts as the floor.
inline constexpr int kLeaseTimeoutFloorSeconds = 2 * (kBeatConnectSeconds + kBeatStatementSeconds);

// Writes the lease row of `key`: this session (the one holding the lease)
// of `holder` is its holder, alive now. Run right after the lease is taken.
std::string WriteLeaseRowSql(const SqlDialect& dialect, std::int64_t key,
                             const std::string& orderDir, const std::string& holder);
// The sign of life: updates the row's time when it still names `session`
// (the holder's lease session) and `holder`. No row changed: another
// machine has taken the lease over.
std::string BeatLeaseSql(const SqlDialect& dialect, std::int64_t key, long session,
                         const std::string& holder);
// This session's id and the time it logged in, as exact text (columns "id"
// and "started"): with both, a later session that reuses the id is told
// apart from this one.
std::string SessionStartSql(const SqlDialect& dialect);

// The lease row as a standby sees it: who holds the lease, on which
// session, and its last sign of life as exact text (never compared with any
// clock: only whether it changes).
struct LeaseRowSeen {
  std::string holder;
  long session = 0;
  std::string beat;
  friend bool operator==(const LeaseRowSeen&, const LeaseRowSeen&) = default;
};
// Reads the lease row of `key` (columns "holder", "sessionid", "beat"); no
// row when nobody ever wrote one.
std::string ReadLeaseRowSql(const SqlDialect& dialect, std::int64_t key);

// Ends the holder of lease `key` whose row is still exactly `seen` (its
// beat has not changed since the standby judged it silent), when its
// session still holds the lease: that session, and every other session
// carrying the holder's mark (SessionMark), in any database of the server.
// Never this session. One row: "ended" 1 when the lease's session was
// ended, else 0.
std::string EndSilentHolderSql(const SqlDialect& dialect, std::int64_t key,
                               const LeaseRowSeen& seen);
// Ends this process's own earlier session (`session`, logged in at
// `started` as SessionStartSql gave it) while it still holds lease `key`:
// a connection broken on this side that the server keeps. A later session
// reusing the id is never ended. One row: "ended" as above.
std::string EndOwnEarlierSessionSql(const SqlDialect& dialect, std::int64_t key, long session,
                                    const std::string& started);

// Proves life every second by running `beatSql` (BeatLeaseSql) on a
// connection of its own, marked `mark`, opened with `connStr` on a thread of
// its own. It never logs and never lets the window's events run; a failed
// connection is opened again at the next beat. While it has no connection
// (all the server's connection slots taken, say) the holder beats on its
// working connection instead (Beaten). Stops (and joins) when destroyed.
class LeaseBeat {
 public:
  LeaseBeat(std::string connStr, std::string sqlDriver, std::string beatSql, std::string mark);
  ~LeaseBeat();
  LeaseBeat(const LeaseBeat&) = delete;
  LeaseBeat& operator=(const LeaseBeat&) = delete;

  // The row no longer names this holder: the lease has been taken over.
  bool Lost() const { return lost_; }
  // Seconds since the last beat the server took (since the start before one).
  double SecondsSinceBeat() const;
  // Its own connection is open and its last beat went through.
  bool Connected() const { return connected_; }
  // The beat statement, for a beat on another connection.
  const std::string& Sql() const { return sql_; }
  // A beat on another connection went through (rows > 0) or found the row
  // no longer naming this holder (rows == 0).
  void Beaten(long rows);

 private:
  void Run();

  const std::string connStr_, sqlDriver_, sql_, mark_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};
  std::atomic<bool> connected_{false};
  std::atomic<std::int64_t> lastBeat_;  // steady clock, nanoseconds
  std::thread thread_;
};

}  // namespace tovrak
