/*
 * Serves the read-only status routes on a bounded HTTP server with a pool of workers. Start checks
 * the port and the address/token rule, sets up the server, binds, and then runs the listen loop on
 * a listener thread. Stop interrupts that loop and waits on endSignal for it to end. Each request
 * first passes the pre-routing handler (method, then token) before its route runs. Routes read the
 * latest snapshot, and the board routes also call ReadBoard, which runs one board statement at a
 * time on a single connection under boardMutex and keeps today's board for a second.
 */
#include "service/status_server.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "base/clock.h"
#include "base/errors.h"
#include "base/text.h"
#include "board/board_connection.h"
#include "board/store_board.h"
#include "db/connection.h"
#include "db/connection_string.h"
#include "db/hq_connection.h"
#include "service/bounded_http_server.h"
#include "service/status_pages.h"

namespace tovrak {

bool IsLoopbackAddress(std::string_view address) {
  if (UCase(address) == "LOCALHOST" || address == "::1") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, std::string(address).c_str(), &v4) != 1) return false;
  return (ntohl(v4.s_addr) >> 24) == 127;
}

// An empty secret never matches, even against an empty `given`.
bool SameSecret(std::string_view given, std::string_view secret) {
  // Every byte of the longer is looked at, whatever differs first.
  const size_t n = std::max(given.size(), secret.size());
  // Starting at 1 when the lengths differ keeps "ab" from matching "ab\0", which the zero padding
  // below would otherwise make equal.
  unsigned char diff = given.size() == secret.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char a = i < given.size() ? given[i] : 0;
    const unsigned char b = i < secret.size() ? secret[i] : 0;
    diff |= a ^ b;
  }
  return diff == 0 && !secret.empty();
}

namespace {

// Seconds the board of today is kept: a burst of readers reads it once.
constexpr long long kBoardCacheMs = 1000;
constexpr size_t kMaxRequestBytes = 4096;
constexpr int kClientSeconds = 5;
constexpr int kRequestsPerConnection = 20;
// How long Stop waits for the workers once every connection is closed.
constexpr auto kStopWait = std::chrono::seconds(1);

long long NowMono() { return GetClock().Monotonic().count(); }

// Fixed-width fields of 19 characters; 32 bytes leave room for them and the terminator.
std::string Stamp(const DateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// "YYYY/MM/DD" of a real calendar day, or nothing.
std::optional<DateTime> ParseDay(const std::string& text) {
  // The shape and digit checks come before stoi, so stoi never throws here. A month day that the
  // month lacks still fails IsValid.
  if (text.size() != 10 || text[4] != '/' || text[7] != '/') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  const DateTime day{std::stoi(text.substr(0, 4)),
                     std::stoi(text.substr(5, 2)),
                     std::stoi(text.substr(8, 2)),
                     0,
                     0,
                     0};
  if (!day.IsValid()) return std::nullopt;
  return day;
}

// What the board's connection depends on; a change opens it anew.
std::string ConnectionKey(const Settings& s) {
  // A missing HQ connection string becomes empty, so the key still changes when the driver or
  // timeout changes.
  return HQConnectionString(s).value_or("") + "\n" + s.SQLDriver + "\n" + s.DBCommandTimeout;
}

}  // namespace

struct StatusServer::Impl {
  const StatusSnapshots& snapshots;
  const LoopbackRule isLoopback;
  BoundedHttpServer server{std::chrono::seconds(kStatusRequestSeconds),
                           std::chrono::seconds(kClientSeconds),
                           std::chrono::seconds(kClientSeconds), kRequestsPerConnection};
  std::thread listener;
  // The listener and its workers have ended.
  std::mutex endMutex;
  std::condition_variable endSignal;
  // Set by the listener thread once listen_after_bind returns; Stop waits on it under endMutex.
  bool ended = false;
  std::string token;

  // The board's own connection and the board of today, one statement at a time.
  std::mutex boardMutex;
  std::unique_ptr<Connection> conn;
  std::string connKey;
  std::optional<BoardRead> today;
  std::string todayKey;
  long long todayMono = 0;

  Impl(const StatusSnapshots& s, LoopbackRule rule) : snapshots(s), isLoopback(std::move(rule)) {}

  // Only today's board is cached. A past day is queried on each request. The key also covers
  // orderDueTime, so a change to the rules misses the cache. Example: two requests for today 400
  // ms apart share one statement; a third at 1000 ms reads again.
  BoardRead ReadBoard(const StatusSnapshot& status, const DateTime& day) {
    const DateTime now = GetClock().Now();
    const bool isToday = day == now.DateOnly();
    const std::string key = ConnectionKey(status.settings) + "\n" + status.orderDueTime;
    std::lock_guard lock(boardMutex);
    if (isToday && today && today->day == day && todayKey == key &&
        NowMono() - todayMono < kBoardCacheMs)
      return *today;
    BoardRead read;
    read.day = day;
    read.readAt = Stamp(now);
    try {
      // Opens anew when there is no connection, when the settings behind the key changed, or when
      // the connection is no longer open.
      if (!conn || connKey != key || conn->State() != adStateOpen) {
        conn.reset();
        conn = OpenBoardConnection(status.settings, /*letEventsRun=*/false);
        connKey = key;
      }
      read.board = LoadStoreBoard(*conn, day, BoardRules{status.orderDueTime, now});
    } catch (...) {
      // The password is removed from the error text before it can reach a page or JSON.
      read.error = ScrubSecret(CurrentError().description, status.settings.DBPassword);
      conn.reset();  // a server that went away: the next read connects anew
    }
    // A failed read of today is cached too, so a burst right after a failure waits a second before
    // retrying.
    if (isToday) {
      today = read;
      todayKey = key;
      todayMono = NowMono();
    }
    return read;
  }

  // An empty token turns the check off; Start allows that only on a loopback address. The header
  // must be longer than "Bearer ", so an empty bearer value falls through to ?token=.
  bool Authorized(const httplib::Request& req) const {
    if (token.empty()) return true;
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view bearer = "Bearer ";
    if (header.size() > bearer.size() && header.compare(0, bearer.size(), bearer) == 0 &&
        SameSecret(std::string_view(header).substr(bearer.size()), token))
      return true;
    return req.has_param("token") && SameSecret(req.get_param_value("token"), token);
  }

  void Routes() {
    server.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy",
         "default-src 'none'; style-src 'unsafe-inline'; img-src data:; "
         "base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
        {"Referrer-Policy", "no-referrer"},
    });
    // This runs before routing, so the 405 and 401 answers apply to every path, unknown ones and
    // /healthz included.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (req.method != "GET" && req.method != "HEAD") {
        res.status = 405;
        res.set_header("Allow", "GET, HEAD");
        res.set_content("405 只接受 GET 與 HEAD\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (!Authorized(req)) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Bearer");
        res.set_content("401 需要存取權杖\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      // Only an empty body is filled, so a route's own text, such as the 400 of dayOf, stays as it
      // is.
      if (!res.body.empty()) return;
      res.set_content(std::to_string(res.status) + (res.status == 404 ? " 找不到此頁\n" : "\n"),
                      "text/plain; charset=utf-8");
    });

    // The day asked for (today without ?day=), or nothing after a 400.
    const auto dayOf = [](const httplib::Request& req,
                          httplib::Response& res) -> std::optional<DateTime> {
      if (!req.has_param("day")) return GetClock().Now().DateOnly();
      auto day = ParseDay(req.get_param_value("day"));
      if (!day) {
        res.status = 400;
        res.set_content("400 日期須為 YYYY/MM/DD\n", "text/plain; charset=utf-8");
      }
      return day;
    };
    const auto latest = [this] {
      auto s = snapshots.Latest();
      // Before the first publication a default snapshot stands in, so the pages render defaults
      // instead of dereferencing null.
      return s ? s : std::make_shared<const StatusSnapshot>();
    };

    server.Get("/", [=, this](const httplib::Request& req, httplib::Response& res) {
      const auto day = dayOf(req, res);
      if (!day) return;
      const auto status = latest();
      res.set_content(StatusPageHtml(*status, ReadBoard(*status, *day),
                                     std::max(1, status->checkIntervalSeconds)),
                      "text/html; charset=utf-8");
    });
    server.Get("/api/board", [=, this](const httplib::Request& req, httplib::Response& res) {
      const auto day = dayOf(req, res);
      if (!day) return;
      const auto status = latest();
      res.set_content(BoardJson(ReadBoard(*status, *day)), "application/json; charset=utf-8");
    });
    // Uses only the snapshot, never the database.
    server.Get("/api/status", [=](const httplib::Request&, httplib::Response& res) {
      res.set_content(StatusJson(*latest(), NowMono()), "application/json; charset=utf-8");
    });
    server.Get("/metrics", [=, this](const httplib::Request&, httplib::Response& res) {
      const auto status = latest();
      // Metrics always read today's board, whatever the query string asks for.
      const BoardRead board = ReadBoard(*status, GetClock().Now().DateOnly());
      res.set_content(MetricsText(*status, board, NowMono()),
                      "text/plain; version=0.0.4; charset=utf-8");
    });
    server.Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
      // Takes neither boardMutex nor the database, so it answers while a board statement is
      // waiting. Before the first publication it hands HealthOf a null pointer.
      const auto status = snapshots.Latest();
      const Health health = HealthOf(status.get(), NowMono());
      res.status = health.ok ? 200 : 503;
      res.set_content(health.reason + "\n", "text/plain; charset=utf-8");
    });
  }
};

StatusServer::StatusServer(const StatusSnapshots& snapshots, LoopbackRule isLoopback)
    : impl_(std::make_unique<Impl>(snapshots, std::move(isLoopback))) {}

StatusServer::~StatusServer() { Stop(); }

StatusListen StatusServer::Start(const Settings& settings) {
  StatusListen result;
  const std::string address = settings.StatusAddress;
  const std::string& portText = settings.StatusPort;
  // "0" means off: the result is not listening and carries no warning.
  if (portText == "0") return result;
  int port = -1;
  // At most five digits reach stoi, so it cannot throw or overflow. "99999" parses and is then
  // refused by the range check; "" or "80a" leave the port at -1.
  if (!portText.empty() && portText.size() <= 5 &&
      portText.find_first_not_of("0123456789") == std::string::npos)
    port = std::stoi(portText);
  if (port <= 0 || port > 65535) {
    result.warning = "狀態頁未啟用: StatusPort 不是 1 到 65535 的數字: " + portText;
    return result;
  }
  Impl& s = *impl_;
  if (!s.isLoopback(address) && settings.StatusToken.empty()) {
    result.warning = "狀態頁未啟用: StatusAddress " + address + " 不是本機位址, 須設定 StatusToken";
    return result;
  }
  // The token is stored before Routes, so the Authorized check sees it.
  s.token = settings.StatusToken;
  s.server.new_task_queue = [] { return new httplib::ThreadPool(kStatusThreads); };
  s.server.set_idle_interval(0, 0);
  s.server.set_payload_max_length(kMaxRequestBytes);
  // The library's default also shares the port (SO_REUSEPORT) with whoever
  // holds it: a port in use must refuse instead.
  s.server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  s.Routes();
  const std::string host = address == "localhost" ? "127.0.0.1" : address;
  if (!s.server.bind_to_port(host, port)) {
    result.warning = "狀態頁未啟用: 無法在 " + address + ":" + portText + " 接聽 (連接埠已被使用?)";
    return result;
  }
  // The thread holds a reference into Impl, which must outlive it. This is why Stop releases impl_
  // when it detaches.
  s.listener = std::thread([&s] {
    s.server.listen_after_bind();
    std::lock_guard lock(s.endMutex);
    s.ended = true;
    s.endSignal.notify_all();
  });
  // Stop() may follow at once: it ends only a listener that has begun.
  for (int i = 0; i < 2000 && !s.server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Listening is reported once the bind succeeded, whether or not is_running turned true within
  // the roughly two seconds of polling.
  result.listening = true;
  result.port = port;
  return result;
}

// Returns at once if the server was never started or was already stopped: after a join or detach
// the listener is not joinable, and after a release impl_ is null, so the destructor's call does
// nothing.
void StatusServer::Stop() {
  if (!impl_ || !impl_->listener.joinable()) return;
  Impl& s = *impl_;
  s.server.Interrupt();
  s.server.stop();
  std::unique_lock lock(s.endMutex);
  if (s.endSignal.wait_for(lock, kStopWait, [&s] { return s.ended; })) {
    lock.unlock();
    s.listener.join();
    return;
  }
  // A worker waits on the board's statement: the program ends without it,
  // and what it uses stays for it.
  lock.unlock();
  s.listener.detach();
  // Ownership is dropped without destroying Impl, so the detached listener and its workers keep a
  // live server, connection and mutexes.
  static_cast<void>(impl_.release());
}

}  // namespace tovrak
