#include "service/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tovrak {
namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, OnlyTheKnownOptionsAreTaken) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string refused;
  } cases[] = {
      {{}, Action::Run, ""},
      {{"--help"}, Action::Help, ""},
      {{"--version"}, Action::Version, ""},
      {{"--version", "--help"}, Action::Version, ""},  // the first one asked
      {{"--bogus"}, Action::Refused, "--bogus"},
      {{"--help", "extra"}, Action::Refused, "extra"},
      {{"-help"}, Action::Refused, "-help"},
      {{"--HELP"}, Action::Refused, "--HELP"},
      {{""}, Action::Refused, ""},
      // Not even the window toolkit's own options: the INI is the configuration.
      {{"-platform", "offscreen"}, Action::Refused, "-platform"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.args);
    EXPECT_EQ(line.refused, c.refused) << testing::PrintToString(c.args);
  }
}

// What each answer prints, where, and its exit code.
TEST(CommandLineTest, AnswersGoToTheirStreamWithTheirExitCode) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;  // texts that must appear
  } cases[] = {
      {{}, -1, "", ""},
      {{"--help"}, 0, "用法: Tovrak [選項]", ""},
      {{"--version"}, 0, "Tovrak 自動接收服務 V.", ""},
      {{"--bogus"}, 2, "", "Tovrak: 不明的選項: --bogus"},
  };
  for (const Case& c : cases) {
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    EXPECT_EQ(AnswerCommandLine(ParseCommandLine(c.args), "Tovrak", out, err), c.code);
    std::fclose(out);
    std::fclose(err);
    const std::string o(outText, outSize), e(errText, errSize);
    std::free(outText);
    std::free(errText);
    SCOPED_TRACE(testing::PrintToString(c.args));
    if (c.out.empty())
      EXPECT_EQ(o, "");
    else
      EXPECT_NE(o.find(c.out), std::string::npos) << o;
    if (c.err.empty())
      EXPECT_EQ(e, "");
    else
      EXPECT_NE(e.find(c.err), std::string::npos) << e;
  }
  EXPECT_NE(HelpText("Tovrak").find("--version"), std::string::npos);
  EXPECT_NE(HelpText("Tovrak").find("Tovrak.INI"), std::string::npos);
}

}  // namespace
}  // namespace tovrak
