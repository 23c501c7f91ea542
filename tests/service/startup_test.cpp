#include "service/startup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "base/app_info.h"
#include "base/global_settings.h"
#include "service/print_board.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

class StartupTest : public test::ProgramDirTest {
 protected:
  void SetUp() override {
    ProgramDirTest::SetUp();
    SetAppLocation(dir.path(), "TovrakStartup" + std::to_string(getpid()));
  }
};

TEST_F(StartupTest, MainCreatesTheLogFolderAndReadsTheSettings) {
  SingleInstance instance;
  ASSERT_EQ(Main(instance), StartResult::Ok);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "LOG"));
  const std::string exe = "TovrakStartup" + std::to_string(getpid());
  EXPECT_EQ(GlobalSettings.IniFile, dir / (exe + ".INI"));
  EXPECT_EQ(GlobalSettings.ErrFile, dir / (exe + ".ERR"));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path()));
}

TEST_F(StartupTest, OnlyOneInstanceHoldsTheMark) {
  SingleInstance first;
  EXPECT_TRUE(first.Acquire("TovrakMark"));
  {
    SingleInstance second;
    EXPECT_FALSE(second.Acquire("TovrakMark"));
    EXPECT_EQ(Main(second), StartResult::Ok);  // another program name: not this mark
  }
  SingleInstance third;
  EXPECT_FALSE(third.Acquire("TovrakMark"));
}

// The service's layout: the INI in one directory, the logs and LOG in another.
TEST_F(StartupTest, TheIniAndTheLogsCanLiveApart) {
  const std::string exe = "TovrakStartup" + std::to_string(getpid());
  std::filesystem::create_directories(dir / "etc");
  std::filesystem::create_directories(dir / "var");
  test::Spit(dir / ("etc/" + exe + ".INI"), "[Param]\r\nDefUserID=KEEPER\r\n");
  SetProgramDirectories(dir / "etc/", dir / "var");
  SingleInstance instance;
  ASSERT_EQ(Main(instance), StartResult::Ok);
  EXPECT_EQ(GlobalSettings.IniFile, dir / ("etc/" + exe + ".INI"));
  EXPECT_EQ(GlobalSettings.UserID, "KEEPER");
  EXPECT_EQ(GlobalSettings.LogFile, dir / ("var/" + exe + ".LOG"));
  EXPECT_EQ(GlobalSettings.ErrFile, dir / ("var/" + exe + ".ERR"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "var/LOG"));
  EXPECT_FALSE(std::filesystem::exists(dir / "etc/LOG"));
  EXPECT_FALSE(std::filesystem::exists(dir / "LOG"));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "var"));
}

// The board on the terminal reads the INI the service reads, wherever it is.
TEST_F(StartupTest, TheBoardReadsTheServicesIni) {
  const std::string exe = "TovrakStartup" + std::to_string(getpid());
  std::filesystem::create_directories(dir / "etc");
  test::Spit(dir / (exe + ".INI"), "[Param]\r\nDBProvider=NONE\r\nDataSource=BESIDE\r\n");
  test::Spit(dir / ("etc/" + exe + ".INI"),
             "[Param]\r\nDBProvider=NONE\r\nDataSource=CONFIGURED\r\n");
  SetProgramDirectories(dir / "etc", dir / "var");
  char* errText = nullptr;
  size_t errSize = 0;
  std::FILE* err = open_memstream(&errText, &errSize);
  EXPECT_EQ(PrintBoard("2024/01/31", stdout, err, BoardFormat::Text), kBoardNoDatabase);
  std::fclose(err);
  const std::string e(errText, errSize);
  std::free(errText);
  EXPECT_NE(e.find("NONE CONFIGURED:"), std::string::npos) << e;
}

// One mark per INI: the same directory however it is written, another
// directory another mark; the logs' place does not count.
TEST_F(StartupTest, EachConfigurationHoldsItsOwnMark) {
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  std::filesystem::create_symlink(dir / "a", dir / "link");
  auto nameFor = [](const std::string& config) {
    SetProgramDirectories(config, "");
    return InstanceName();
  };
  const std::string a = nameFor(dir / "a");
  for (const std::string& same : {dir / "a/", dir / "b/../a", dir / "link"})
    EXPECT_EQ(nameFor(same), a) << same;
  EXPECT_NE(nameFor(dir / "b"), a);

  SetProgramDirectories(dir / "a", dir / "a");
  SingleInstance first;
  ASSERT_EQ(Main(first), StartResult::Ok);
  SetProgramDirectories(dir / "b", dir / "b");
  SingleInstance other;
  EXPECT_EQ(Main(other), StartResult::Ok);
  SetProgramDirectories(dir / "a", dir / "b");
  SingleInstance second;
  EXPECT_EQ(Main(second), StartResult::AlreadyRunning);
}

TEST_F(StartupTest, AFailingStepIsReportedAsSubMain) {
  // A name of its own: a real Tovrak running on this machine holds "Tovrak".
  SetAppLocation(dir / "missing", "TovrakMissing" + std::to_string(getpid()));
  SingleInstance instance;
  EXPECT_EQ(Main(instance), StartResult::Failed);
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_NE(ui.warnings[0].text.find("處理程序: (sub_Main)"), std::string::npos);
}

// The real program: a second start while the first runs ends at once.
pid_t Spawn(const std::string& exe, const std::string& configHome,
            std::vector<std::string> args = {}) {
  args.insert(args.begin(), exe);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    freopen("/dev/null", "w", stdout);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits until a start has written its settings whole; false when it never does.
bool Started(const std::string& ini) {
  // A first start may build font caches.
  for (int i = 0; i < 2400 && test::Slurp(ini).find("DBProvider") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return test::Slurp(ini).find("DBProvider") != std::string::npos;
}

// Waits for `pid` to end, up to a generous limit; -1 when it still runs.
int WaitExit(pid_t pid, int limitSeconds) {
  for (int i = 0; i < limitSeconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

TEST(RealProgramTest, SecondInstanceEndsAtOnceWhileTheFirstRuns) {
  test::TempDir dir;
  const std::string name = "TovrakInstance" + std::to_string(getpid());
  const std::string exe = dir / name;
  std::filesystem::copy_file(TOVRAK_EXE, exe);
  const std::string ini = dir / (name + ".INI");

  pid_t first = Spawn(exe, dir / "config");
  // Started once its settings are written whole; a first start may build font caches.
  for (int i = 0; i < 2400 && test::Slurp(ini).find("DBProvider") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(ini)) << "the first instance did not start";
  const std::string before = test::Slurp(ini);

  pid_t second = Spawn(exe, dir / "config");
  EXPECT_EQ(WaitExit(second, 30), 1);
  EXPECT_EQ(WaitExit(first, 0), -1) << "the first instance must still run";
  EXPECT_EQ(test::Slurp(ini), before);

  kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first, 30), 0);
  pid_t again = Spawn(exe, dir / "config");  // the mark is gone with the first
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(WaitExit(again, 0), -1);
  kill(again, SIGTERM);
  WaitExit(again, 30);
}

// Two configurations of one executable run side by side, each once.
TEST(RealProgramTest, EachConfigurationRunsOnce) {
  test::TempDir dir;
  const std::string name = "TovrakConfigs" + std::to_string(getpid());
  const std::string exe = dir / name;
  std::filesystem::copy_file(TOVRAK_EXE, exe);
  for (const char* d : {"a", "b", "data-a", "data-b"}) std::filesystem::create_directories(dir / d);

  pid_t a = Spawn(exe, dir / "config-a", {"--config", dir / "a", "--data", dir / "data-a"});
  ASSERT_TRUE(Started(dir / ("a/" + name + ".INI"))) << "the first configuration did not start";
  pid_t b = Spawn(exe, dir / "config-b", {"--config", dir / "b", "--data", dir / "data-b"});
  ASSERT_TRUE(Started(dir / ("b/" + name + ".INI"))) << "the second configuration did not start";
  EXPECT_TRUE(std::filesystem::is_directory(dir / "data-b/LOG"));
  EXPECT_FALSE(std::filesystem::exists(dir / (name + ".INI")));

  pid_t again = Spawn(exe, dir / "config-b", {"--config", dir / "a", "--data", dir / "data-b"});
  EXPECT_EQ(WaitExit(again, 30), 1);
  EXPECT_EQ(WaitExit(a, 0), -1) << "the first configuration must still run";
  EXPECT_EQ(WaitExit(b, 0), -1) << "the second configuration must still run";
  kill(a, SIGTERM);
  kill(b, SIGTERM);
  EXPECT_EQ(WaitExit(a, 30), 0);
  EXPECT_EQ(WaitExit(b, 30), 0);
}

// The window build where DISPLAY names an X server that has gone: a clear
// message and a non-zero exit instead of the toolkit's abort, before any
// file is made.
TEST(RealProgramTest, ADeadDisplayEndsWithAClearMessage) {
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X99")) << "an X server runs on :99";
  test::TempDir dir;
  const std::string name = "TovrakNoDisplay" + std::to_string(getpid());
  const std::string exe = dir / name;
  std::filesystem::copy_file(TOVRAK_EXE, exe);
  const std::string err = dir / "stderr.txt";
  pid_t pid = fork();
  if (pid == 0) {
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", ":99", 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    freopen("/dev/null", "w", stdout);
    freopen(err.c_str(), "w", stderr);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_EQ(WaitExit(pid, 30), 1);
  EXPECT_EQ(test::Slurp(err),
            "無法連線到顯示器 DISPLAY=:99; 請改用 QT_QPA_PLATFORM=offscreen 或 headless 版本\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "LOG"));
  EXPECT_FALSE(std::filesystem::exists(dir / (name + ".INI")));
}

}  // namespace
}  // namespace tovrak
