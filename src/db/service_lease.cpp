#include "db/service_lease.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include <chrono>
#include <thread>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/file_system.h"
#include "base/logs.h"
#include "base/settings.h"
#include "db/connection.h"
#include "db/headquarters.h"
#include "db/hq_connection.h"
#include "db/lease_life.h"
#include "db/recordset.h"
#include "db/session_mark.h"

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
    // No SET NOCOUNT: set in a batch it stays in force for the session, and
    // every later UPDATE would report no rows; a SET putting it back at the
    // end would not run when the batch is cut short. The row comes after
    // whatever counts the server sends ahead of it, and is read there.
    const std::string resource = "N'" + LeaseResource(key) + "'";
    return "DECLARE @r int; "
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

// What the lease cannot do, with the error being handled: to the trace log
// and the activity log the first time only (`told` remembers it).
void TellOnce(bool& told, ActivityLog& activity, const std::string& type, const std::string& what) {
  if (told) return;
  told = true;
  const ErrorInfo e = CurrentError();
  WriteLog(what + ": " + e.description);
  activity.Write(type, what + ":" + e.description);
}

}  // namespace

ServiceLease::ServiceLease() : ServiceLease(CurrentHolderName()) {}
ServiceLease::ServiceLease(std::string holder) : holder_(std::move(holder)) {}
ServiceLease::~ServiceLease() = default;

int ServiceLease::Take(Headquarters& hq) {
  Connection& conn = hq.Require();
  Recordset rs = conn.Execute(TakeLeaseSql(conn.Dialect(), key_));
  const std::string held = rs.Eof() ? "0" : rs.Text(0);
  return held == "2" ? 2 : held == "1" ? 1 : 0;
}

int ServiceLease::TimeoutSeconds(const Settings& settings, ActivityLog& activity) {
  const int set = settings.LeaseTimeoutSeconds();
  if (set >= kLeaseTimeoutFloorSeconds) return set;
  if (floorToldFor_ != set) {
    floorToldFor_ = set;
    const std::string line = "LeaseTimeout " + std::to_string(set) + "秒低於下限,改以" +
                             std::to_string(kLeaseTimeoutFloorSeconds) + "秒計";
    WriteLog(line);
    activity.Write("設定", line);
  }
  return kLeaseTimeoutFloorSeconds;
}

bool ServiceLease::EndHolder(Headquarters& hq, const Settings& settings, ActivityLog& activity) {
  const int limit = TimeoutSeconds(settings, activity);
  try {
    Connection& conn = hq.Require();
    std::optional<LeaseRowSeen> row;
    std::exception_ptr noTable;
    try {
      Recordset rs = conn.Execute(ReadLeaseRowSql(conn.Dialect(), key_));
      if (!rs.Eof()) row = LeaseRowSeen{rs.Text(0), std::stol(rs.Text(1)), rs.Text(2)};
    } catch (...) {
      noTable = std::current_exception();  // only this process's own session can be told
    }
    if (ownSession_ != 0 && (!row || row->holder == holder_)) {
      Recordset rs =
          conn.Execute(EndOwnEarlierSessionSql(conn.Dialect(), key_, ownSession_, ownStarted_));
      if (!rs.Eof() && rs.Text(0) == "1") {
        activity.Write("接手", "收回本機先前連線所持有的接收權,目錄:" + dir_);
        return true;
      }
    }
    if (noTable) std::rethrow_exception(noTable);
    // Nobody's row, or this process's own (its session is ended only as its own).
    if (!row || row->holder == holder_) {
      watching_ = false;
      return false;
    }
    // Silence is what this service's own clock sees pass while the row's
    // sign of life stays the same; never the server's time.
    const std::chrono::milliseconds now = GetClock().Monotonic();
    if (!watching_ || !(watched_ == *row)) {
      watching_ = true;
      watched_ = *row;
      watchedSince_ = now;
      return false;
    }
    if (now - watchedSince_ < std::chrono::seconds(limit)) return false;
    Recordset rs = conn.Execute(EndSilentHolderSql(conn.Dialect(), key_, *row));
    if (rs.Eof() || rs.Text(0) != "1") return false;
    watching_ = false;
    activity.Write("接手", "另一部主機已超過" + std::to_string(limit) +
                               "秒無回應,結束其資料庫連線,目錄:" + dir_);
    return true;
  } catch (...) {
    // No right to end another session (or no lease table): stand by as before.
    TellOnce(endRefusedTold_, activity, "待命", "無法結束無回應主機的資料庫連線");
    return false;
  }
}

void ServiceLease::StartBeat(Headquarters& hq, const Settings& settings, ActivityLog& activity) {
  beat_.reset();
  try {
    Connection& conn = hq.Require();
    if (ownSession_ == 0) {
      // Noted before the row: a reconnection can take back this session's
      // lease even where no row can be written.
      Recordset rs = conn.Execute(SessionStartSql(conn.Dialect()));
      ownStarted_ = rs.Eof() ? "" : rs.Text(1);
      ownSession_ = rs.Eof() ? 0 : std::stol(rs.Text(0));
    }
    conn.Execute(WriteLeaseRowSql(conn.Dialect(), key_, dir_, holder_));
    if (const auto connStr = HQConnectionString(settings))
      beat_ = std::make_unique<LeaseBeat>(*connStr, settings.SQLDriver,
                                          BeatLeaseSql(conn.Dialect(), key_, ownSession_, holder_),
                                          SessionMark(holder_));
  } catch (...) {
    // Without its row the lease still ends with this session; only a
    // frozen holder can no longer be told from a live one.
    rowRetryAt_ = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    TellOnce(rowRefusedTold_, activity, "接手", "無法記錄接收權的存活訊號(TovrakLease)");
  }
}

void ServiceLease::BeatHere(Headquarters& hq) {
  if (!beat_ || beat_->Connected() || beat_->Lost() || beat_->SecondsSinceBeat() < 1) return;
  Connection* conn = hq.get();
  if (!conn || conn->State() != adStateOpen || conn->InTransaction()) return;
  try {
    long changed = 0;
    conn->Execute(beat_->Sql(), &changed);
    beat_->Beaten(changed);
  } catch (...) {
    // the next check asks the server
  }
}

LeaseState ServiceLease::Hold(Headquarters& hq, const Settings& settings, ActivityLog& activity) {
  LeaseState now = LeaseState::Unknown;
  // A directory not there yet has no key of its own: hold nothing.
  directoryMissing_ = !DirExists(settings.OrderDir);
  if (directoryMissing_) {
    Release(hq);
    lastError_ = {76, "Path not found: " + settings.OrderDir};
    return state_;
  }
  try {
    const std::int64_t key = LeaseKey(settings.OrderDir);
    if (!haveKey_ || key != key_) {
      if (haveKey_ && state_ == LeaseState::Active) Release(hq);
      key_ = key;
      haveKey_ = true;
    }
    dir_ = settings.OrderDir;
    TimeoutSeconds(settings, activity);
    int held = Take(hq);
    if (held == 0 && EndHolder(hq, settings, activity)) {
      // The ended session lets its lock go a moment later.
      for (int i = 0; i < 50 && held == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held = Take(hq);
      }
    }
    if (held != 0) watching_ = false;
    if (held == 2) {
      AskForKeepalives(hq.Require());  // taken now, on this session
      ownSession_ = 0;                 // noted anew by StartBeat
    }
    // Held without a beat (its row was refused a while ago, or another
    // service wrote over it): the row is written again, at most once a minute.
    const bool rowDue =
        held == 1 && (beat_ ? beat_->Lost() : std::chrono::steady_clock::now() >= rowRetryAt_);
    if (held == 2 || rowDue) StartBeat(hq, settings, activity);
    if (held == 1 && !rowDue) BeatHere(hq);
    now = held ? LeaseState::Active : LeaseState::Standby;
  } catch (...) {
    now = LeaseState::Unknown;  // nothing known: the caller touches nothing
    lastError_ = CurrentError();
  }
  if (now != LeaseState::Active) beat_.reset();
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

bool ServiceLease::StillHeld(Headquarters& hq, const Settings& settings, ActivityLog& activity) {
  if (state_ != LeaseState::Active) return false;
  // Without its row (an older headquarters schema) the session is the only sign.
  if (!beat_ && std::chrono::steady_clock::now() < rowRetryAt_) return true;
  constexpr double kFreshSeconds = 3;
  BeatHere(hq);
  if (beat_ && !beat_->Lost() && beat_->SecondsSinceBeat() < kFreshSeconds) return true;
  return Hold(hq, settings, activity) == LeaseState::Active;
}

void ServiceLease::Release(Headquarters& hq) {
  beat_.reset();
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
