/*
 * Builds the SQL text that keeps a single-holder lease in table TovrakLease, and runs the
 * background heartbeat that keeps it fresh. Each builder returns SQL Server text for the MS_SQL
 * dialect and PostgreSQL text for any other. A lease row records the holder, the session that
 * wrote it and a beat time. The ending statements terminate a session only while it still holds
 * the key's advisory or application lock. LeaseBeat owns a thread that runs its beat statement
 * about once a second on its own connection, and marks the lease lost when the beat no longer
 * matches its row.
 */
#include "db/lease_life.h"

#include <unistd.h>

#include <cstdio>

#include "db/connection.h"
#include "db/dialect.h"
#include "db/service_lease.h"
#include "db/session_mark.h"

namespace tovrak {

namespace {

bool IsSqlServer(const SqlDialect& d) { return d.type == "MS_SQL"; }

// Nanoseconds of the monotonic clock, so wall-clock changes do not affect beat ages.
std::int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The advisory lock of `key` held by the session `pid` (a SQL expression).
std::string PgHoldsLock(std::int64_t key, const std::string& pid) {
  // A bigint advisory lock appears in pg_locks with the key's high 32 bits as classid, its low 32
  // bits as objid and objsubid 1. Casting first keeps a negative key's halves unsigned; e.g. key
  // 0x0000000500000007 gives classid 5 and objid 7.
  const auto u = static_cast<std::uint64_t>(key);
  return "exists (select 1 from pg_locks l where l.locktype = 'advisory' and l.pid = " + pid +
         " and l.classid = '" + std::to_string(u >> 32) + "' and l.objid = '" +
         std::to_string(u & 0xffffffffu) + "' and l.objsubid = 1 and l.granted)";
}

// The application lock of `key` held by the session `spid`; seeing another
// session's locks needs VIEW SERVER STATE.
std::string MsHoldsLock(std::int64_t key, const std::string& spid) {
  // Matches any X-mode application lock whose description contains the text of LeaseResource(key).
  return "EXISTS (SELECT 1 FROM sys.dm_tran_locks l WHERE l.request_session_id = " + spid +
         " AND l.resource_type = 'APPLICATION' AND l.request_mode = 'X'"
         " AND l.resource_description LIKE N'%" +
         LeaseResource(key) + "%')";
}

}  // namespace

std::string WriteLeaseRowSql(const SqlDialect& dialect, std::int64_t key,
                             const std::string& orderDir, const std::string& holderName) {
  // Numbers go in as digits and both names through QuotStr, so an apostrophe in a name is doubled.
  const std::string k = std::to_string(key);
  const std::string dir = QuotStr(orderDir), holder = QuotStr(holderName);
  // An upsert keeps one row per key, overwritten by whoever writes last; the session column takes
  // the id of the session that runs the statement.
  if (IsSqlServer(dialect))
    return "MERGE TovrakLease AS t USING (SELECT " + k +
           " AS LeaseKey) AS s ON t.LeaseKey = s.LeaseKey WHEN MATCHED THEN UPDATE SET OrderDir "
           "= " +
           dir + ", Holder = " + holder +
           ", SessionID = @@SPID, Beat = GETUTCDATE() WHEN NOT MATCHED THEN INSERT (LeaseKey, "
           "OrderDir, Holder, SessionID, Beat) VALUES (" +
           k + ", " + dir + ", " + holder + ", @@SPID, GETUTCDATE());";
  return "insert into TovrakLease (LeaseKey, OrderDir, Holder, SessionID, Beat) values (" + k +
         ", " + dir + ", " + holder +
         ", pg_backend_pid(), now()) on conflict (LeaseKey) do update set"
         " OrderDir = excluded.OrderDir, Holder = excluded.Holder,"
         " SessionID = excluded.SessionID, Beat = excluded.Beat";
}

std::string BeatLeaseSql(const SqlDialect& dialect, std::int64_t key, long session,
                         const std::string& holder) {
  // The beat touches the row only while key, session and holder are still the ones this holder
  // wrote. A takeover therefore leaves zero rows changed, which LeaseBeat treats as loss.
  const std::string where = " WHERE LeaseKey = " + std::to_string(key) +
                            " AND SessionID = " + std::to_string(session) +
                            " AND Holder = " + QuotStr(holder);
  if (IsSqlServer(dialect)) return "UPDATE TovrakLease SET Beat = GETUTCDATE()" + where;
  // A session ended by a standby no longer holds the lock, even before the
  // standby has written its own row.
  return "update TovrakLease set Beat = now()" + where + " and " +
         PgHoldsLock(key, std::to_string(session));
}

std::string SessionStartSql(const SqlDialect& dialect) {
  // Style 121 gives a 23-character yyyy-mm-dd hh:mi:ss.mmm text. The id together with this start
  // time names one session even if its number is reused later.
  if (IsSqlServer(dialect))
    return "SELECT @@SPID AS id, CONVERT(varchar(23), login_time, 121) AS started"
           " FROM sys.dm_exec_sessions WHERE session_id = @@SPID";
  return "select pid as id, cast(backend_start as text) as started from pg_stat_activity"
         " where pid = pg_backend_pid()";
}

std::string ReadLeaseRowSql(const SqlDialect& dialect, std::int64_t key) {
  const std::string k = std::to_string(key);
  // The beat is read as text in the same form EndSilentHolderSql compares it with, so an exact
  // match shows the row is unchanged since it was read.
  if (IsSqlServer(dialect))
    return "SELECT Holder AS holder, SessionID AS sessionid, CONVERT(varchar(23), Beat, 121) AS "
           "beat FROM TovrakLease WHERE LeaseKey = " +
           k;
  return "select Holder as holder, SessionID as sessionid, cast(Beat as text) as beat"
         " from TovrakLease where LeaseKey = " +
         k;
}

std::string EndSilentHolderSql(const SqlDialect& dialect, std::int64_t key,
                               const LeaseRowSeen& seen) {
  // Every value seen is quoted. The mark is the application name SessionMark gives the holder's
  // sessions, matched below by program_name or application_name.
  const std::string k = std::to_string(key), holder = QuotStr(seen.holder),
                    session = std::to_string(seen.session), beat = QuotStr(seen.beat),
                    mark = QuotStr(SessionMark(seen.holder));
  if (IsSqlServer(dialect))
    // KILL takes no variable: each session number goes into a text of its
    // own. The lease's session first, unguarded (a refusal is reported);
    // then the holder's other sessions, each guarded, since one may have
    // ended meanwhile.
    return "DECLARE @s int, @id int, @kill nvarchar(40); "
           "SELECT @s = t.SessionID FROM TovrakLease t WHERE t.LeaseKey = " +
           k + " AND t.Holder = " + holder + " AND t.SessionID = " + session +
           " AND CONVERT(varchar(23), t.Beat, 121) = " + beat + " AND t.SessionID <> @@SPID AND " +
           MsHoldsLock(key, "t.SessionID") +
           "; IF @s IS NOT NULL BEGIN SET @kill = N'KILL ' + CAST(@s AS nvarchar(12)); "
           "EXEC (@kill); "
           "DECLARE marked CURSOR LOCAL FAST_FORWARD FOR SELECT session_id FROM "
           "sys.dm_exec_sessions WHERE program_name = N" +
           mark +
           " AND session_id <> @@SPID AND session_id <> @s; "
           "OPEN marked; FETCH NEXT FROM marked INTO @id; "
           "WHILE @@FETCH_STATUS = 0 BEGIN SET @kill = N'KILL ' + CAST(@id AS nvarchar(12)); "
           "BEGIN TRY EXEC (@kill) END TRY BEGIN CATCH END CATCH; "
           "FETCH NEXT FROM marked INTO @id END; CLOSE marked; DEALLOCATE marked END; "
           "SELECT CASE WHEN @s IS NULL THEN 0 ELSE 1 END AS ended";
  // The sessions are chosen first (the join), then each is ended in the
  // select list: nothing outside the chosen rows is ever handed to
  // pg_terminate_backend.
  return "select coalesce(max(case when x.pid = x.SessionID and x.gone then 1 else 0 end), 0)"
         " as ended from (select a.pid, h.SessionID, pg_terminate_backend(a.pid) as gone"
         " from (select t.SessionID from TovrakLease t where t.LeaseKey = " +
         k + " and t.Holder = " + holder + " and t.SessionID = " + session +
         " and cast(t.Beat as text) = " + beat + " and t.SessionID <> pg_backend_pid() and " +
         PgHoldsLock(key, "t.SessionID") +
         ") h join pg_stat_activity a on a.pid <> pg_backend_pid()"
         " and (a.pid = h.SessionID or a.application_name = " +
         mark + ")) x";
}

std::string EndOwnEarlierSessionSql(const SqlDialect& dialect, std::int64_t key, long session,
                                    const std::string& started) {
  const std::string id = std::to_string(session), start = QuotStr(started);
  // The session is ended only while it keeps the same start time, is not the calling session and
  // holds the key's lock; ended reports whether KILL ran.
  if (IsSqlServer(dialect))
    return "DECLARE @s int, @kill nvarchar(40); "
           "SELECT @s = e.session_id FROM sys.dm_exec_sessions e WHERE e.session_id = " +
           id +
           " AND e.session_id <> @@SPID AND CONVERT(varchar(23), e.login_time, 121) = " + start +
           " AND " + MsHoldsLock(key, "e.session_id") +
           "; IF @s IS NOT NULL BEGIN SET @kill = N'KILL ' + CAST(@s AS nvarchar(12)); "
           "EXEC (@kill) END; "
           "SELECT CASE WHEN @s IS NULL THEN 0 ELSE 1 END AS ended";
  // The coalesce turns the max over no matching row into 0. Otherwise ended is 1 only when
  // pg_terminate_backend succeeded on the given session.
  return "select coalesce(max(case when pg_terminate_backend(a.pid) then 1 else 0 end), 0)"
         " as ended from pg_stat_activity a where a.pid = " +
         id + " and a.pid <> pg_backend_pid() and cast(a.backend_start as text) = " + start +
         " and " + PgHoldsLock(key, "a.pid");
}

// The thread starts in the constructor and reaches the members through this. lastBeat_ starts at
// construction time, so SecondsSinceBeat is small before the first beat.
LeaseBeat::LeaseBeat(std::string connStr, std::string sqlDriver, std::string beatSql,
                     std::string mark)
    : connStr_(std::move(connStr)),
      sqlDriver_(std::move(sqlDriver)),
      sql_(std::move(beatSql)),
      mark_(std::move(mark)),
      lastBeat_(SteadyNow()),
      thread_([this] { Run(); }) {}

// The join waits until the loop sees stop_, which can take as long as an open or statement in
// progress on the beat connection.
LeaseBeat::~LeaseBeat() {
  stop_ = true;
  thread_.join();
}

double LeaseBeat::SecondsSinceBeat() const {
  // Example: a last beat 2.5e9 ns ago gives 2.5.
  return static_cast<double>(SteadyNow() - lastBeat_.load()) / 1e9;
}

void LeaseBeat::Beaten(long rows) {
  // Zero rows changed means the beat's WHERE no longer matched, so the lease is marked lost and
  // Run stops.
  if (rows > 0)
    lastBeat_ = SteadyNow();
  else
    lost_ = true;
}

void LeaseBeat::Run() {
  std::unique_ptr<Connection> conn;
  // A zero time point makes the first pass beat at once.
  auto last = std::chrono::steady_clock::time_point{};
  while (!stop_ && !lost_) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last >= std::chrono::seconds(1)) {
      last = now;
      try {
        // The connection is opened into a local first, so conn stays null if Open throws.
        if (!conn) {
          auto fresh = std::make_unique<Connection>();
          fresh->ConnectionTimeout = kBeatConnectSeconds;
          fresh->CommandTimeout = kBeatStatementSeconds;
          fresh->LetsEventsRun = false;
          // The session gets mark_ as its application name, the kind of name EndSilentHolderSql
          // searches for.
          fresh->ApplicationName = mark_;
          fresh->SetConnectionString(connStr_);
          fresh->SetOdbcDriver(sqlDriver_);
          fresh->Open();
          conn = std::move(fresh);
        }
        long changed = 0;
        conn->Execute(sql_, &changed);
        connected_ = true;
        Beaten(changed);
      } catch (...) {
        // Any failure drops the connection without setting lost_, so an unreachable server is
        // retried each second rather than read as a lost lease.
        connected_ = false;
        conn.reset();  // opened again at the next beat
      }
    }
    // Sleeping 50 ms between checks lets stop_ be noticed quickly while beats stay about one
    // second apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace tovrak
