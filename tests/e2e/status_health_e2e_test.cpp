// The health check of the real program, as a load balancer or a supervisor
// polling /healthz sees it: healthy while passes run one after another,
// unhealthy with a one-line reason while the incoming directory is missing
// (the database still up) or the database server is down, healthy again
// once each is back; and slow clients hold neither it nor the program's end.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "private_cluster.h"
#include "real_program.h"
#include "status_e2e_support.h"
#include "support/test_env.h"
#include "support/trickling_clients.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(StatusHealthEndToEndTest, HealthFollowsPassesTheDirectoryAndTheDatabase) {
  PrivateCluster cluster;
  ASSERT_TRUE(cluster.ok()) << "pg-start.sh did not start a cluster";
  TempDir root;
  const std::string app = root / "app", incoming = root / "FTPDir/StoreDD";
  for (const std::string& d : {app, incoming}) fs::create_directories(d);
  const int port = FreeLoopbackPort();
  RealProgram program(app, "TovrakHealth", Build::Headless);
  program.WriteServiceIni(
      incoming, "",
      {{"DBPort", cluster.port()}, {"StatusPort", std::to_string(port)}, {"CheckInterval", "1"}});
  program.Start();
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(20, 0);

  // Up: the automatic start, then the passes every second.
  HealthAnswer health = WaitForHealth(client, 200, 90);
  ASSERT_EQ(health.status, 200) << health.body << program.ErrorOutput();

  // A file still being written: every pass waits 3 s for its size, longer
  // than 3 check intervals, one pass right after the other. A pass under
  // way is running, not late.
  {
    std::atomic<bool> stop{false};
    const std::string growing = incoming + "/PO_growing.txt";
    std::thread writer([&] {
      std::ofstream out(growing, std::ios::binary);
      while (!stop) {
        out << 'x' << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
    std::string unhealthy;
    for (int i = 0; i < 24; ++i) {  // 12 s: three passes and more
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      auto res = client.Get("/healthz");
      if (!res || res->status != 200) unhealthy += res ? res->body : std::string("no answer\n");
    }
    stop = true;
    writer.join();
    fs::remove(growing);
    EXPECT_EQ(unhealthy, "") << "answers other than 200 while passes ran";
  }

  // The incoming directory gone: the directory, not the database.
  const std::string away = incoming + ".away";
  fs::rename(incoming, away);
  health = WaitForHealth(client, 503, 30);
  EXPECT_EQ(health.status, 503) << health.body;
  EXPECT_TRUE(Has(health.body, "接收目錄不存在")) << health.body;
  auto metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_TRUE(Has(metrics->body, "\ntovrak_database_up 1\n")) << metrics->body;
  EXPECT_TRUE(Has(metrics->body, "\ntovrak_order_dir_up 0\n")) << metrics->body;
  fs::rename(away, incoming);
  health = WaitForHealth(client, 200, 30);
  ASSERT_EQ(health.status, 200) << health.body;

  // Down: within a few check intervals, with why in one line.
  ASSERT_TRUE(cluster.Stop());
  health = WaitForHealth(client, 503, 30);
  EXPECT_EQ(health.status, 503) << health.body;
  EXPECT_EQ(health.body.find('\n'), health.body.size() - 1) << health.body;
  EXPECT_NE(health.body.find("資料庫"), std::string::npos) << health.body;

  // Back: the next passes reconnect.
  ASSERT_TRUE(cluster.Start());
  // Nothing to import: the lost connection is opened again a minute after
  // it was found lost, then once a minute.
  health = WaitForHealth(client, 200, 150);
  EXPECT_EQ(health.status, 200) << health.body << program.Output();
  EXPECT_EQ(program.Terminate(), 0);
}

// Eight clients trickling their headers at the page from start-up on: the
// health check still answers, and SIGTERM still ends the program at once
// (its unit's TimeoutStopSec would otherwise kill it).
TEST(StatusHealthEndToEndTest, SlowClientsHoldNeitherTheHealthCheckNorTheEnd) {
  TempDir root;
  const std::string app = root / "app", incoming = root / "FTPDir/StoreDD";
  for (const std::string& d : {app, incoming}) fs::create_directories(d);
  const int port = FreeLoopbackPort();
  RealProgram program(app, "TovrakSlow", Build::Headless);
  program.WriteServiceIni(incoming, "", {{"StatusPort", std::to_string(port)}});
  program.Start();
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(10, 0);
  // Listening before the automatic start: not healthy yet.
  ASSERT_EQ(WaitForHealth(client, 503, 20).status, 503) << program.ErrorOutput();
  TricklingClients slow(port, 8);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // they hold their connections
  EXPECT_TRUE(client.Get("/healthz")) << "no answer within 10 s beside 8 slow clients";
  EXPECT_EQ(program.Terminate(10), 0) << "not ended within 10 s of SIGTERM beside 8 slow clients";
}

}  // namespace
}  // namespace tovrak::test
