// How the real program starts, in both builds: the command line, and the
// one single-instance mark that a window and a service without it share.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "real_program.h"
#include "support/test_env.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;

TEST(ProgramStartTest, TheCommandLineOfBothBuilds) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"--version"}, 0, "自動接收服務 V.", ""},
      {{"--help"}, 0, "--version", ""},
      {{"--bogus"}, 2, "", "不明的選項: --bogus"},
      {{"-platform", "offscreen"}, 2, "", "不明的選項: -platform"},
  };
  for (const Build build : {Build::Window, Build::Headless}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.args) +
                   (build == Build::Window ? " window" : " headless"));
      TempDir app;
      RealProgram program(app.path(), "TovrakCli", build);
      program.Start(c.args);
      EXPECT_EQ(program.WaitExit(30), c.code);
      EXPECT_NE(program.Output().find(c.out), std::string::npos) << program.Output();
      EXPECT_NE(program.ErrorOutput().find(c.err), std::string::npos) << program.ErrorOutput();
      // An answer is all: no start-up (no LOG folder, no INI written).
      EXPECT_FALSE(fs::exists(app / "LOG"));
      EXPECT_FALSE(fs::exists(program.IniFile()));
    }
  }
}

// Waits until the program has passed its single-instance check: start-up
// creates the LOG folder only after taking the mark.
bool StartedUp(RealProgram& program, const std::string& dir) {
  for (int i = 0; i < 300 && program.Running(); ++i) {
    if (fs::exists(dir + "/LOG")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(ProgramStartTest, AWindowAndAHeadlessServiceNeverRunTogether) {
  for (const Build first : {Build::Window, Build::Headless}) {
    const Build second = first == Build::Window ? Build::Headless : Build::Window;
    SCOPED_TRACE(first == Build::Window ? "window first" : "headless first");
    TempDir a, b;
    // Both builds under one name, in two program directories, on one INI.
    RealProgram running(a.path(), "TovrakOne", first);
    RealProgram another(b.path(), "TovrakOne", second);
    running.WriteIni({{"DataSource", "127.0.0.1"}, {"DBPort", "1"}, {"OrderDir", a / "in"}});
    another.WriteIni({{"DataSource", "127.0.0.1"}, {"DBPort", "1"}, {"OrderDir", b / "in"}});
    running.Start();
    ASSERT_TRUE(StartedUp(running, a.path()));
    another.Start({"--config", a.path()});
    EXPECT_EQ(another.WaitExit(30), 1);  // ends at once, and says why
    EXPECT_EQ(another.Output(), "");
    EXPECT_EQ(another.ErrorOutput(), "另一個 Tovrak 已在執行\n");
    EXPECT_FALSE(fs::exists(b / "LOG"));
    EXPECT_TRUE(running.Running());
    EXPECT_EQ(running.Terminate(), 0);
  }
}

}  // namespace
}  // namespace tovrak::test
