/*
 * Reads the arguments into a CommandLine and answers it. ParseCommandLine walks the arguments
 * once, and kOptions supplies both the known names and the help lines. Only the first action
 * option sets the action; later ones are merely accepted. AnswerCommandLine then prints the help,
 * the version or the board, refuses, or returns -1 for the service.
 */
#include "service/command_line.h"

#include "base/app_info.h"
#include "service/print_board.h"

namespace tovrak {

namespace {

struct Option {
  const char* name;
  CommandLine::Action action;
  const char* help;
};

constexpr Option kOptions[] = {
    {"--help", CommandLine::Action::Help, "顯示這段說明後結束"},
    {"--version", CommandLine::Action::Version, "顯示版本後結束"},
    {"--board", CommandLine::Action::Board,
     "[YYYY/MM/DD] [--format=text|csv|json] 印出該日(預設今天)的分店狀態後結束;\n"
     "              結束碼: 0 正常, 1 有分店失敗, 4 有分店尚未收到或遲到(無失敗時),\n"
     "              2 用法錯誤, 3 無法連線或讀取資料庫"},
    // Directories: with any of the above, or with the service.
    {"--config", CommandLine::Action::Run,
     "DIR 設定檔 (程式名稱.INI) 所在的目錄, 預設為執行檔所在的目錄"},
    {"--data", CommandLine::Action::Run,
     "DIR 記錄檔 (.LOG, .ERR) 與 LOG 目錄所在的目錄, 預設為執行檔所在的目錄"},
};

// The option's directory, or nullptr when `arg` takes none.
std::string* DirectoryOf(CommandLine& line, const std::string& arg) {
  if (arg == "--config") return &line.configDir;
  if (arg == "--data") return &line.dataDir;
  return nullptr;
}

// Discards everything parsed so far, keeping only the refused argument.
CommandLine Refusal(const std::string& arg) {
  CommandLine line;
  line.action = CommandLine::Action::Refused;
  line.refused = arg;
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // --format=NAME follows --board: the format of the board.
    if (line.action == CommandLine::Action::Board && arg.starts_with("--format=")) {
      // --format= counts only once --board has set the action; before that it reaches the
      // unknown-option check and refuses.
      line.boardFormat = arg.substr(std::string_view("--format=").size());
      if (!BoardFormatNamed(line.boardFormat)) return Refusal(arg);
      continue;
    }
    if (std::string* dir = DirectoryOf(line, arg)) {
      // The next argument is taken even when it starts with "--": "--config --help" sets configDir
      // to "--help".
      if (i + 1 == args.size() || args[i + 1].empty()) return Refusal(arg);
      *dir = args[++i];
      continue;
    }
    bool known = false;
    for (const Option& o : kOptions)
      if (arg == o.name) {
        known = true;
        // Only the first action option applies: "--version --help" prints the version.
        if (line.action == CommandLine::Action::Run) line.action = o.action;
      }
    if (!known) return Refusal(arg);
    // --board takes the day after it, when one follows.
    if (arg == "--board" && i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
      line.boardDate = args[++i];
  }
  return line;
}

CommandLine ParseCommandLine(int argc, char** argv) {
  // argv[0] is the program's name and is skipped; argc 0 gives an empty list.
  return ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}

std::string HelpText(const std::string& programName) {
  std::string text = "用法: " + programName + " [選項]\n" + App().title +
                     ": 每隔數秒檢查資料檔路徑,轉入分店上傳的檔案。\n"
                     "設定檔是執行檔旁的 " +
                     programName +
                     ".INI (--config 可指定其他目錄);不加選項即啟動服務(30秒後自動啟動)。\n"
                     "SIGTERM 或 SIGINT 結束程式(結束碼 0)。\n\n選項:\n";
  for (const Option& o : kOptions) {
    std::string name = o.name;
    // Pads each name to 12 columns; the board's continuation lines are indented by 14 spaces to
    // line up with "  " plus the name.
    name.resize(12, ' ');
    text += "  " + name + o.help + "\n";
  }
  return text;
}

int AnswerCommandLine(const CommandLine& line, const std::string& programName, std::FILE* out,
                      std::FILE* err) {
  switch (line.action) {
    case CommandLine::Action::Run:
      // Not an exit code: the caller runs the service.
      return -1;
    case CommandLine::Action::Help:
      std::fputs(HelpText(programName).c_str(), out);
      return 0;
    case CommandLine::Action::Version:
      std::fprintf(out, "%s %s %s\n", programName.c_str(), App().title.c_str(),
                   VersionText().c_str());
      return 0;
    case CommandLine::Action::Board:
      // The value_or covers a missing or unknown format name, falling back to Text.
      return PrintBoard(line.boardDate, out, err,
                        BoardFormatNamed(line.boardFormat).value_or(BoardFormat::Text));
    case CommandLine::Action::Refused:
      break;
  }
  // Refused leaves the switch and ends up here.
  std::fprintf(err, "%s: 不明的選項: %s\n請用 %s --help 查看可用的選項。\n", programName.c_str(),
               line.refused.c_str(), programName.c_str());
  return kUsageExitCode;
}

}  // namespace tovrak
