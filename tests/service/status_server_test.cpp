// The status server's rules on a real listener with a real HTTP client:
// who may listen where, the token, the methods and paths it refuses, the
// headers of every answer, the health check's status, slow clients, a port
// already in use. The board's routes need a database and are covered by
// the end-to-end tests. Every listener is on the loopback: 127.0.0.2 plays
// an address off it.
#include "service/status_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "support/free_port.h"
#include "support/trickling_clients.h"

namespace tovrak {
namespace {

TEST(StatusAddressTest, OnlyTheLoopbackListensWithoutAToken) {
  struct Case {
    const char* address;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.1.2.3", true},
      {"::1", true},
      {"localhost", true},
      {"LocalHost", true},
      {"0.0.0.0", false},
      {"192.168.1.10", false},
      {"128.0.0.1", false},
      {"::", false},
      {"", false},
      {"127.0.0.1.evil", false},
      {"localhost.example", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback) << c.address;
}

// A match needs the same length and the same bytes. A prefix, a longer string and a one-letter
// case change all fail, and two empty strings are no match either, so an empty token can never
// pass.
TEST(StatusTokenTest, OnlyTheWholeTokenMatches) {
  struct Case {
    const char* given;
    const char* secret;
    bool same;
  };
  const Case cases[] = {
      {"s3cret", "s3cret", true},
      {"s3cret", "s3creT", false},
      {"s3cre", "s3cret", false},
      {"s3cretX", "s3cret", false},
      {"", "s3cret", false},
      {"", "", false},
      {std::string("s3c\0et", 6).c_str(), "s3c", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SameSecret(c.given, c.secret), c.same) << c.given << " / " << c.secret;
  EXPECT_FALSE(SameSecret(std::string_view("ab\0", 3), "ab"));  // a trailing NUL is no match
}

// StatusPort is kept as text, so the port number is converted here. Tests that need an unparsable
// port overwrite it afterwards. An empty token means the server is started without one.
Settings PageSettings(const std::string& address, int port, const std::string& token = "") {
  Settings s;
  s.StatusAddress = address;
  s.StatusPort = std::to_string(port);
  s.StatusToken = token;
  return s;
}

// The rule of a machine where only 127.0.0.1 stays on it: 127.0.0.2,
// still on the loopback, stands for an address on the network.
bool OnlyFirstLoopback(std::string_view address) { return address == "127.0.0.1"; }
constexpr char kOffLoopback[] = "127.0.0.2";

// Before each test, SetUp publishes one snapshot that is running but has no pass or lease fields
// set. Servers built in a test answer from whatever snapshot was published last.
class StatusServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto snapshot = std::make_shared<StatusSnapshot>();
    snapshot->running = true;
    snapshot->settings.DBPassword = "hunter2";
    snapshots.Publish(snapshot);
  }
  StatusSnapshots snapshots;
};

// This address counts as off the loopback under OnlyFirstLoopback, so without a token Start must
// refuse. The warning has to name the StatusToken setting on a single line.
TEST_F(StatusServerTest, OffTheLoopbackWithoutATokenItDoesNotListenAndSaysWhyInOneLine) {
  StatusServer server(snapshots, OnlyFirstLoopback);
  const int port = test::FreeLoopbackPort();
  const StatusListen r = server.Start(PageSettings(kOffLoopback, port));
  EXPECT_FALSE(r.listening);
  EXPECT_NE(r.warning.find("StatusToken"), std::string::npos) << r.warning;
  EXPECT_EQ(r.warning.find('\n'), std::string::npos);
  httplib::Client client(kOffLoopback, port);
  // A short connection timeout makes the failing request return within two seconds instead of
  // waiting on the default.
  client.set_connection_timeout(2, 0);
  EXPECT_FALSE(client.Get("/healthz"));  // nobody answers
}

// Port 0 turns the page off quietly, with an empty warning. Text that is not a number, 65536 (one
// past the highest port), a negative number and an empty string are warnings that name StatusPort.
// Each bad value gets a fresh server, so an earlier refusal cannot affect the next one.
TEST_F(StatusServerTest, PortZeroIsOffAndABadPortIsAWarning) {
  StatusServer off(snapshots);
  const StatusListen r = off.Start(PageSettings("127.0.0.1", 0));
  EXPECT_FALSE(r.listening);
  EXPECT_EQ(r.warning, "");
  for (const char* bad : {"http", "65536", "-1", ""}) {
    StatusServer server(snapshots);
    Settings s = PageSettings("127.0.0.1", 1);
    s.StatusPort = bad;
    const StatusListen b = server.Start(s);
    EXPECT_FALSE(b.listening) << bad;
    EXPECT_NE(b.warning.find("StatusPort"), std::string::npos) << bad;
  }
}

// bind_to_any_port makes another server hold a free port, so Start has to fail to bind it. The
// warning names the port, stays on one line and leaves out the token "tok".
TEST_F(StatusServerTest, APortInUseIsOneWarningLine) {
  httplib::Server other;
  const int port = other.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  StatusServer server(snapshots);
  const StatusListen r = server.Start(PageSettings("127.0.0.1", port, "tok"));
  EXPECT_FALSE(r.listening);
  EXPECT_NE(r.warning.find(std::to_string(port)), std::string::npos) << r.warning;
  EXPECT_EQ(r.warning.find('\n'), std::string::npos);
  EXPECT_EQ(r.warning.find("tok"), std::string::npos);
}

// With a token, the off-loopback address may listen. The token is checked before routing, so an
// unknown path answers 401 rather than 404 until the token is given. Only the Bearer scheme and
// the exact query value are accepted. No body, whatever its status, echoes the secret.
TEST_F(StatusServerTest, WithATokenEveryRouteAsksForItByBearerOrQuery) {
  StatusServer server(snapshots, OnlyFirstLoopback);
  const int port = test::FreeLoopbackPort();
  const StatusListen r = server.Start(PageSettings(kOffLoopback, port, "s3cret"));
  ASSERT_TRUE(r.listening) << r.warning;
  EXPECT_EQ(r.port, port);
  httplib::Client client(kOffLoopback, port);
  client.set_read_timeout(10, 0);
  struct Case {
    std::string path;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"/healthz", {}, 401},
      {"/api/status", {}, 401},
      {"/nowhere", {}, 401},  // an unknown path tells nothing without the token
      {"/api/status", {{"Authorization", "Bearer wrong"}}, 401},
      {"/api/status", {{"Authorization", "Basic s3cret"}}, 401},
      {"/api/status?token=s3cre", {}, 401},
      {"/api/status", {{"Authorization", "Bearer s3cret"}}, 200},
      {"/api/status?token=s3cret", {}, 200},
      {"/nowhere?token=s3cret", {}, 404},
  };
  for (const Case& c : cases) {
    auto res = client.Get(c.path.c_str(), c.headers);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->body.find("s3cret"), std::string::npos) << c.path;
  }
}

TEST_F(StatusServerTest, OnlyGetAndHeadAreAnsweredAndEveryAnswerCarriesItsHeaders) {
  StatusServer server(snapshots);
  const int port = test::FreeLoopbackPort();
  ASSERT_TRUE(server.Start(PageSettings("127.0.0.1", port)).listening);
  httplib::Client client("127.0.0.1", port);

  // Every method other than GET and HEAD is answered 405, with an Allow header listing the two it
  // accepts.
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
    httplib::Request req;
    req.method = method;
    req.path = "/api/status";
    auto res = client.send(req);
    ASSERT_TRUE(res) << method;
    EXPECT_EQ(res->status, 405);
    EXPECT_EQ(res->get_header_value("Allow"), "GET, HEAD");
  }
  auto head = client.Head("/api/status");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");

  // The expected status is worked out from the path: /api/status gives 200 and /nowhere gives 404.
  // The three day values give 400: 2024/02/30 is not a real date, 20240131 has no slashes, and
  // 2024/1/31 is not zero-padded. Error answers must carry the same headers as successful ones.
  for (const char* path : {"/api/status", "/nowhere", "/api/board?day=2024/02/30", "/?day=20240131",
                           "/api/board?day=2024/1/31"}) {
    auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    const int expected = std::string(path) == "/api/status" ? 200
                         : std::string(path) == "/nowhere"  ? 404
                                                            : 400;
    EXPECT_EQ(res->status, expected) << path;
    EXPECT_NE(res->get_header_value("Content-Type").find("charset=utf-8"), std::string::npos);
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    const std::string csp = res->get_header_value("Content-Security-Policy");
    EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
    // The policy may not mention script-src at all, so with default-src 'none' no script can run.
    EXPECT_EQ(csp.find("script-src"), std::string::npos) << csp;
  }
  // A request larger than a few KB is refused before any route sees it.
  auto big = client.Get("/api/status", {{"X-Padding", std::string(70000, 'a')}});
  // The server may drop the connection, which gives no result, or answer with an error status;
  // either way passes.
  EXPECT_TRUE(!big || big->status >= 400);
}

// The server started on "localhost" is reached at 127.0.0.1. After Stop, a new client finds nobody
// listening. The destructor then runs on the stopped server at the end of the block.
TEST_F(StatusServerTest, StopEndsTheListenerAndTheDestructorAfterItIsHarmless) {
  const int port = test::FreeLoopbackPort();
  {
    StatusServer server(snapshots);
    ASSERT_TRUE(server.Start(PageSettings("localhost", port)).listening);
    httplib::Client client("127.0.0.1", port);
    auto res = client.Get("/healthz");
    ASSERT_TRUE(res);
    server.Stop();
    httplib::Client after("127.0.0.1", port);
    EXPECT_FALSE(after.Get("/healthz"));
  }
  // Binding the same port again shows that Stop released the socket.
  StatusServer again(snapshots);  // the port is free again
  EXPECT_TRUE(again.Start(PageSettings("127.0.0.1", port)).listening);
}

// /healthz answers 200 or 503 by the snapshot, with its reason as one line.
TEST_F(StatusServerTest, TheHealthCheckAnswers200Or503WithItsReason) {
  StatusServer server(snapshots);
  const int port = test::FreeLoopbackPort();
  ASSERT_TRUE(server.Start(PageSettings("127.0.0.1", port)).listening);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(10, 0);
  const long long now = GetClock().Monotonic().count();
  // Every field is set to a healthy value, giving the 200 baseline, and each case then changes
  // only what it tests.
  const auto healthy = [now](StatusSnapshot& s) {
    s.running = true;
    s.lease = LeaseState::Active;
    s.databaseUp = true;
    s.runningSinceMono = now;
    s.lastPassEndMono = now;
    s.publishedMono = now;
  };
  struct Case {
    const char* what;
    std::function<void(StatusSnapshot&)> change;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"running, a pass just ended", [](StatusSnapshot&) {}, 200, "正常\n"},
      {"paused", [](StatusSnapshot& s) { s.running = false; }, 503, "服務已暫停\n"},
      {"the database down", [](StatusSnapshot& s) { s.databaseUp = false; }, 503,
       "資料庫無法連線\n"},
      {"the directory missing",
       [](StatusSnapshot& s) {
         // The lease is unknown here as well, but the expected reason is about the directory and
         // names its path.
         s.lease = LeaseState::Unknown;
         s.orderDirMissing = true;
         s.orderDir = "/srv/StoreDD";
       },
       503, "接收目錄不存在: /srv/StoreDD\n"},
      {"a pass stuck in one step",
       [now](StatusSnapshot& s) {
         // The step started 61000 clock units before now, and the expected 503 shows that this is
         // past the 60-second limit.
         s.passRunning = true;
         s.passStepLimitSeconds = 60;
         s.passStepMono = now - 61000;
       },
       503, "檢查進行中,超過60秒沒有進展\n"},
  };
  // Each case publishes a fresh snapshot before asking, so no case sees another case's changes.
  for (const Case& c : cases) {
    auto snapshot = std::make_shared<StatusSnapshot>();
    healthy(*snapshot);
    c.change(*snapshot);
    snapshots.Publish(snapshot);
    auto res = client.Get("/healthz");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    EXPECT_EQ(res->body, c.body) << c.what;
  }
}

// Eight clients trickling their headers hold neither the health check
// (asked over several rounds of their connections) nor the server's end.
TEST_F(StatusServerTest, SlowClientsHoldNeitherTheHealthCheckNorTheStop) {
  StatusServer server(snapshots);
  const int port = test::FreeLoopbackPort();
  ASSERT_TRUE(server.Start(PageSettings("127.0.0.1", port)).listening);
  test::TricklingClients slow(port, 8);
  // The pause lets the eight trickling connections be accepted and begin being read before the
  // health check competes with them.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // they are being read
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5, 0);
  client.set_read_timeout(10, 0);
  // Four rounds one second apart spread the checks over the time the slow connections stay open.
  // The first missing answer stops the loop so that it does not repeat the failure.
  for (int round = 0; round < 4; ++round) {
    auto res = client.Get("/healthz");
    if (!res) {
      ADD_FAILURE() << "no answer from /healthz within 10 s in round " << round
                    << " beside 8 slow clients";
      break;
    }
    EXPECT_EQ(res->status, 503);  // the snapshot of SetUp has no pass
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }

  // Stop runs on its own thread, so the test can measure how long it takes instead of hanging on
  // it.
  auto stopped = std::async(std::launch::async, [&server] { server.Stop(); });
  const bool inTime = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(inTime) << "Stop() did not return within 10 s with 8 slow clients connected";
  slow.Stop();  // lets a Stop that waits for them end
  // This bounds the wait when Stop was late. Without it, the future returned by std::async would
  // block in its destructor at the end of the test.
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "Stop() did not return within 30 s after the slow clients left";
}

}  // namespace
}  // namespace tovrak
