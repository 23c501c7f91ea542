/*
 * The server's CPU is read from /proc: the postmaster is found by its command line, then the user,
 * system and reaped-children time of the postmaster and of each of its direct children is added
 * up. Backends that ended before the call still count through the postmaster's reaped-children
 * time, while live ones are read one by one. OwnCpuSeconds gives the same kind of running total
 * for this process through getrusage, so a figure over an interval is the difference of two
 * readings.
 */
#include "server_cpu.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_env.h"

namespace tovrak::bench {

namespace {

struct ProcStat {
  long ppid = 0;
  double cpu = 0;  // own user and system time, and that of reaped children, in seconds
};

// /proc/<pid>/stat: the fields after the command's closing parenthesis.
bool ReadStat(const std::string& pid, ProcStat& out) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  // rfind, because the command name inside the parentheses may itself hold ')' or spaces; only
  // what follows the last one splits cleanly.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  // close + 2 skips the parenthesis and the space after it, so f[0] is the state.
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string v; fields >> v;) f.push_back(v);
  // state(0) ppid(1) ... utime(11) stime(12) cutime(13) cstime(14)
  if (f.size() < 15) return false;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  out.ppid = std::stol(f[1]);
  // Ticks over ticks per second: for example 150 + 50 + 0 + 0 ticks at 100 per second gives 2.0
  // seconds.
  out.cpu = (std::stod(f[11]) + std::stod(f[12]) + std::stod(f[13]) + std::stod(f[14])) / tick;
  return true;
}

std::string CmdLine(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char& c : text)
    if (c == '\0') c = ' ';
  // The trailing space lets " -p <port> " match even when the port is the last argument.
  return text + " ";
}

}  // namespace

double ServerCpuSeconds() {
  const std::string port = " -p " + Port() + " ";
  std::vector<std::string> pids;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    // Only all-digit names under /proc are processes; entries like self or meminfo are skipped.
    if (name.find_first_not_of("0123456789") == std::string::npos) pids.push_back(name);
  }
  long postmaster = 0;
  for (const std::string& pid : pids) {
    const std::string cmd = CmdLine(pid);
    // A later match overwrites an earlier one, so only one postmaster is kept.
    if (cmd.find("postgres") != std::string::npos && cmd.find(port) != std::string::npos &&
        cmd.find(" -D ") != std::string::npos)
      postmaster = std::stol(pid);
  }
  if (postmaster == 0) return 0;
  double cpu = 0;
  for (const std::string& pid : pids) {
    ProcStat s;
    // Only direct children are added; a process that cannot be read, or has ended meanwhile, is
    // skipped.
    if (ReadStat(pid, s) && (std::stol(pid) == postmaster || s.ppid == postmaster)) cpu += s.cpu;
  }
  return cpu;
}

double OwnCpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  // The microsecond parts are added before dividing, so a sum above 1e6 still gives the right
  // seconds.
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

}  // namespace tovrak::bench
