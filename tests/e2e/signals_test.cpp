// The service without a window as a supervisor or a shell pipeline runs
// it: a reader of its output that goes away does not end it, and SIGHUP
// ends it as SIGTERM does.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "db/db_test_env.h"
#include "e2e_env.h"
#include "real_program.h"
#include "support/test_env.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;

TEST(SignalsTest, AClosedOutputDoesNotEndTheServiceAndSighupEndsItWithZero) {
  ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
  const Day day = UniqueDay(5);
  TempDir root;
  const std::string incoming = root / "FTPDir/StoreDD";
  fs::create_directories(incoming);
  fs::create_directories(root / "prog");
  auto hq = OpenDatabase("ZHQ");
  auto drop = [&](const std::string& store) { return DropDailyFile(incoming, store, day, 3); };
  auto imported = [&](const std::string& name) { return ImportLogRows(*hq, name); };
  RealProgram service(root / "prog", "TovrakSignals", Build::Headless);
  service.WriteServiceIni(incoming, "", {{"CheckInterval", "1"}});
  const std::string first = drop(ShortUnique("P"));
  service.StartWithClosedOutput();
  for (int i = 0; i < 900 && imported(first) == 0 && service.Running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(imported(first), 1) << "exit code " << service.WaitExit(0);
  // Its lines went nowhere, yet it goes on with the next file; the trace
  // log and the application log keep what happened.
  const std::string second = drop(ShortUnique("P"));
  for (int i = 0; i < 200 && imported(second) == 0 && service.Running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(imported(second), 1);
  ASSERT_TRUE(service.Running());
  EXPECT_EQ(service.Signal(SIGHUP), 0);
}

}  // namespace
}  // namespace tovrak::test
