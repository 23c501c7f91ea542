// The health check of the real program follows its database: healthy after
// its passes, unhealthy with a one-line reason while the database server is
// down, healthy again once the server is back, as a load balancer or a
// supervisor polling /healthz sees it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "private_cluster.h"
#include "real_program.h"
#include "status_e2e_support.h"
#include "support/test_env.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;

TEST(StatusHealthEndToEndTest, HealthFollowsTheDatabaseDownAndBackUp) {
  PrivateCluster cluster;
  ASSERT_TRUE(cluster.ok()) << "pg-start.sh did not start a cluster";
  TempDir root;
  const std::string app = root / "app", incoming = root / "FTPDir/StoreDD";
  for (const std::string& d : {app, incoming}) fs::create_directories(d);
  const int port = FreeLoopbackPort();
  RealProgram program(app, "TovrakHealth", Build::Headless);
  program.WriteServiceIni(incoming, "",
                          {{"DBPort", cluster.port()}, {"StatusPort", std::to_string(port)}});
  program.Start();
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(20, 0);

  // Up: the automatic start, then the passes every two seconds.
  HealthAnswer health = WaitForHealth(client, 200, 90);
  ASSERT_EQ(health.status, 200) << health.body << program.ErrorOutput();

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

}  // namespace
}  // namespace tovrak::test
