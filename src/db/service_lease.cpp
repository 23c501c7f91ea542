#include "db/service_lease.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/activity_log.h"
#include "db/connection.h"
#include "db/headquarters.h"
#include "db/recordset.h"

namespace tovrak {

std::string NormalisedOrderDir(const std::string& orderDir) {
  std::string dir = orderDir;
  if (std::unique_ptr<char, decltype(&std::free)> real(::realpath(orderDir.c_str(), nullptr),
                                                       &std::free);
      real)
    dir = real.get();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::int64_t LeaseKey(const std::string& orderDir) {
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : "Tovrak:" + NormalisedOrderDir(orderDir)) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return static_cast<std::int64_t>(h);
}

std::string LeaseResource(std::int64_t key) {
  char text[32];
  std::snprintf(text, sizeof text, "Tovrak:%016llx",
                static_cast<unsigned long long>(static_cast<std::uint64_t>(key)));
  return text;
}

namespace {
bool IsSqlServer(const SqlDialect& d) { return d.type == "MS_SQL"; }
}  // namespace

std::string TakeLeaseSql(const SqlDialect& dialect, std::int64_t key) {
  if (IsSqlServer(dialect)) {
    // A lock the session already owns would be counted twice: ask first.
    const std::string resource = "N'" + LeaseResource(key) + "'";
    return "SET NOCOUNT ON; DECLARE @r int; "
           "IF APPLOCK_MODE('public', " +
           resource +
           ", 'Session') = 'Exclusive' SET @r = 1 "
           "ELSE BEGIN EXEC @r = sp_getapplock @Resource = " +
           resource +
           ", @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; "
           "SET @r = CASE WHEN @r >= 0 THEN 2 ELSE 0 END END; "
           "SELECT @r AS lease";
  }
  // pg_locks shows a bigint advisory key as its high and low halves.
  const auto u = static_cast<std::uint64_t>(key);
  const std::string k = std::to_string(key);
  return "select case when exists (select 1 from pg_locks where locktype = 'advisory'"
         " and pid = pg_backend_pid() and classid = '" +
         std::to_string(u >> 32) + "' and objid = '" + std::to_string(u & 0xffffffffu) +
         "' and objsubid = 1 and granted) then 1 when pg_try_advisory_lock(" + k +
         ") then 2 else 0 end as lease";
}

std::string ReleaseLeaseSql(const SqlDialect& dialect, std::int64_t key) {
  if (IsSqlServer(dialect))
    return "EXEC sp_releaseapplock @Resource = N'" + LeaseResource(key) +
           "', @LockOwner = 'Session'";
  return "select pg_advisory_unlock(" + std::to_string(key) + ")";
}

namespace {

// The server notices a holder that vanished without closing its
// connection (a machine switched off) only by TCP keepalives: ask for
// them within half a minute, so its lease ends soon. Best effort.
void AskForKeepalives(Connection& conn) {
  if (IsSqlServer(conn.Dialect())) return;
  try {
    conn.Execute(
        "select set_config('tcp_keepalives_idle', '10', false),"
        " set_config('tcp_keepalives_interval', '5', false),"
        " set_config('tcp_keepalives_count', '3', false)");
  } catch (...) {
  }
}

}  // namespace

LeaseState ServiceLease::Hold(Headquarters& hq, const std::string& orderDir,
                              ActivityLog& activity) {
  LeaseState now = LeaseState::Unknown;
  try {
    Connection& conn = hq.Require();
    if (!haveKey_ || orderDir != dir_) {
      if (haveKey_ && state_ == LeaseState::Active) Release(hq);
      key_ = LeaseKey(orderDir);
      dir_ = orderDir;
      haveKey_ = true;
    }
    Recordset rs = conn.Execute(TakeLeaseSql(conn.Dialect(), key_));
    const std::string held = rs.Eof() ? "0" : rs.Text(0);
    now = held == "1" || held == "2" ? LeaseState::Active : LeaseState::Standby;
    if (held == "2") AskForKeepalives(conn);  // taken now, on this session
  } catch (...) {
    now = LeaseState::Unknown;  // nothing known: the caller touches nothing
  }
  if (now == LeaseState::Standby && !stoodBy_) {
    stoodBy_ = true;
    activity.Write("待命", "另一部主機正在接收此目錄的檔案,本機待命中,目錄:" + dir_);
  } else if (now == LeaseState::Active && stoodBy_) {
    stoodBy_ = false;
    activity.Write("接手", "本機接手接收此目錄的檔案,目錄:" + dir_);
  }
  state_ = now;
  return now;
}

void ServiceLease::Release(Headquarters& hq) {
  if (state_ == LeaseState::Active && haveKey_) {
    try {
      Connection& conn = hq.Require();
      conn.Execute(ReleaseLeaseSql(conn.Dialect(), key_));
    } catch (...) {
    }
  }
  state_ = LeaseState::Unknown;
}

}  // namespace tovrak
