// The status server's rules on a real listener with a real HTTP client:
// who may listen where, the token, the methods and paths it refuses, the
// headers of every answer, a port already in use. The board's routes need
// a database and are covered by the end-to-end tests.
#include "service/status_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "support/free_port.h"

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

Settings PageSettings(const std::string& address, int port, const std::string& token = "") {
  Settings s;
  s.StatusAddress = address;
  s.StatusPort = std::to_string(port);
  s.StatusToken = token;
  return s;
}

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

TEST_F(StatusServerTest, OffTheLoopbackWithoutATokenItDoesNotListenAndSaysWhyInOneLine) {
  StatusServer server(snapshots);
  const int port = test::FreeLoopbackPort();
  const StatusListen r = server.Start(PageSettings("0.0.0.0", port));
  EXPECT_FALSE(r.listening);
  EXPECT_NE(r.warning.find("StatusToken"), std::string::npos) << r.warning;
  EXPECT_EQ(r.warning.find('\n'), std::string::npos);
  httplib::Client client("127.0.0.1", port);
  EXPECT_FALSE(client.Get("/healthz"));  // nobody answers
}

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

TEST_F(StatusServerTest, WithATokenEveryRouteAsksForItByBearerOrQuery) {
  StatusServer server(snapshots);
  const int port = test::FreeLoopbackPort();
  const StatusListen r = server.Start(PageSettings("0.0.0.0", port, "s3cret"));
  ASSERT_TRUE(r.listening) << r.warning;
  EXPECT_EQ(r.port, port);
  httplib::Client client("127.0.0.1", port);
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
    EXPECT_EQ(csp.find("script-src"), std::string::npos) << csp;
  }
  // A request larger than a few KB is refused before any route sees it.
  auto big = client.Get("/api/status", {{"X-Padding", std::string(70000, 'a')}});
  EXPECT_TRUE(!big || big->status >= 400);
}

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
  StatusServer again(snapshots);  // the port is free again
  EXPECT_TRUE(again.Start(PageSettings("127.0.0.1", port)).listening);
}

}  // namespace
}  // namespace tovrak
