#include "db/lease_life.h"

#include <unistd.h>

#include <cstdio>
#include <random>

#include "db/connection.h"
#include "db/dialect.h"
#include "db/service_lease.h"

namespace tovrak {

namespace {

bool IsSqlServer(const SqlDialect& d) { return d.type == "MS_SQL"; }

std::int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The advisory lock of `key` held by the session `pid` (a SQL expression).
std::string PgHoldsLock(std::int64_t key, const std::string& pid) {
  const auto u = static_cast<std::uint64_t>(key);
  return "exists (select 1 from pg_locks l where l.locktype = 'advisory' and l.pid = " + pid +
         " and l.classid = '" + std::to_string(u >> 32) + "' and l.objid = '" +
         std::to_string(u & 0xffffffffu) + "' and l.objsubid = 1 and l.granted)";
}

// The application lock of `key` held by the session `spid`; seeing another
// session's locks needs VIEW SERVER STATE.
std::string MsHoldsLock(std::int64_t key, const std::string& spid) {
  return "EXISTS (SELECT 1 FROM sys.dm_tran_locks l WHERE l.request_session_id = " + spid +
         " AND l.resource_type = 'APPLICATION' AND l.request_mode = 'X'"
         " AND l.resource_description LIKE N'%" +
         LeaseResource(key) + "%')";
}

}  // namespace

std::string NewLeaseHolderName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::random_device random;
  char text[320];
  std::snprintf(text, sizeof text, "%.64s:%ld:%08x", host, static_cast<long>(getpid()),
                static_cast<unsigned>(random()));
  return text;
}

std::string WriteLeaseRowSql(const SqlDialect& dialect, std::int64_t key,
                             const std::string& orderDir, const std::string& holderName) {
  const std::string k = std::to_string(key);
  const std::string dir = QuotStr(orderDir), holder = QuotStr(holderName);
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
  const std::string where = " WHERE LeaseKey = " + std::to_string(key) +
                            " AND SessionID = " + std::to_string(session) +
                            " AND Holder = " + QuotStr(holder);
  if (IsSqlServer(dialect)) return "UPDATE TovrakLease SET Beat = GETUTCDATE()" + where;
  // A session ended by a standby no longer holds the lock, even before the
  // standby has written its own row.
  return "update TovrakLease set Beat = now()" + where + " and " +
         PgHoldsLock(key, std::to_string(session));
}

std::string SessionIdSql(const SqlDialect& dialect) {
  return IsSqlServer(dialect) ? "SELECT @@SPID AS id" : "select pg_backend_pid() as id";
}

std::string EndSilentHolderSql(const SqlDialect& dialect, std::int64_t key, int silentSeconds,
                               const std::string& holderName) {
  const std::string k = std::to_string(key), holder = QuotStr(holderName),
                    silent = std::to_string(silentSeconds);
  if (IsSqlServer(dialect))
    // KILL takes no variable: the session number goes into a text of its own.
    return "DECLARE @s int, @own int, @kill nvarchar(40); "
           "SELECT @s = t.SessionID, @own = CASE WHEN t.Holder = " +
           holder + " THEN 1 ELSE 0 END FROM TovrakLease t WHERE t.LeaseKey = " + k +
           " AND (t.Holder = " + holder + " OR t.Beat < DATEADD(second, -" + silent +
           ", GETUTCDATE())) AND t.SessionID <> @@SPID AND " + MsHoldsLock(key, "t.SessionID") +
           "; IF @s IS NOT NULL BEGIN SET @kill = N'KILL ' + CAST(@s AS nvarchar(12)); "
           "EXEC (@kill) END; "
           "SELECT CASE WHEN @s IS NULL THEN 0 ELSE 1 END AS ended, ISNULL(@own, 0) AS own";
  return "select coalesce(max(case when pg_terminate_backend(t.SessionID) then 1 else 0 end), 0)"
         " as ended, coalesce(max(case when t.Holder = " +
         holder + " then 1 else 0 end), 0) as own from TovrakLease t where t.LeaseKey = " + k +
         " and (t.Holder = " + holder + " or t.Beat < now() - interval '" + silent +
         " seconds') and t.SessionID <> pg_backend_pid() and " + PgHoldsLock(key, "t.SessionID");
}

LeaseBeat::LeaseBeat(std::string connStr, std::string sqlDriver, std::string beatSql)
    : connStr_(std::move(connStr)),
      sqlDriver_(std::move(sqlDriver)),
      sql_(std::move(beatSql)),
      lastBeat_(SteadyNow()),
      thread_([this] { Run(); }) {}

LeaseBeat::~LeaseBeat() {
  stop_ = true;
  thread_.join();
}

double LeaseBeat::SecondsSinceBeat() const {
  return static_cast<double>(SteadyNow() - lastBeat_.load()) / 1e9;
}

void LeaseBeat::Run() {
  std::unique_ptr<Connection> conn;
  auto last = std::chrono::steady_clock::time_point{};
  while (!stop_ && !lost_) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last >= std::chrono::seconds(1)) {
      last = now;
      try {
        if (!conn) {
          auto fresh = std::make_unique<Connection>();
          fresh->ConnectionTimeout = 5;
          fresh->CommandTimeout = 5;
          fresh->LetsEventsRun = false;
          fresh->SetConnectionString(connStr_);
          fresh->SetOdbcDriver(sqlDriver_);
          fresh->Open();
          conn = std::move(fresh);
        }
        long changed = 0;
        conn->Execute(sql_, &changed);
        if (changed > 0)
          lastBeat_ = SteadyNow();
        else
          lost_ = true;
      } catch (...) {
        conn.reset();  // opened again at the next beat
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace tovrak
