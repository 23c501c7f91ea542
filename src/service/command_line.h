// The program's command line. The configuration stays the INI file, beside
// the executable unless --config names its directory (--data: the logs and
// the LOG folder); the command line asks for the help text, the version or
// the store board of a day on the terminal instead of the service. An
// option is one row of the table in command_line.cpp and one Action here.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tovrak {

struct CommandLine {
  enum class Action {
    Run,      // no argument: the service
    Help,     // --help
    Version,  // --version
    Board,    // --board [YYYY/MM/DD] [--format=text|csv|json]: the store board on the terminal
    Refused,  // anything else
  };
  Action action = Action::Run;
  std::string refused;               // the argument refused
  std::string boardDate;             // the day of --board; empty: today
  std::string boardFormat = "text";  // the format of --board
  std::string configDir;             // --config DIR: the INI's directory; empty: the executable's
  std::string dataDir;               // --data DIR: logs and LOG folder; empty: the executable's
};

// Reads the arguments after the program's name. The first argument that is
// not a known option refuses the whole line, as does --config or --data
// without a directory after it.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
CommandLine ParseCommandLine(int argc, char** argv);

// The help text: usage, the options, where the settings are.
std::string HelpText(const std::string& programName);

// Exit code of a refused command line (the usual one of command-line misuse).
constexpr int kUsageExitCode = 2;

// Answers the command line: prints the help text or the version on `out`
// (exit code 0), the store board (PrintBoard's exit code) or the refusal on
// `err` (kUsageExitCode). -1 when the program is to run the service.
int AnswerCommandLine(const CommandLine& line, const std::string& programName, std::FILE* out,
                      std::FILE* err);

}  // namespace tovrak
