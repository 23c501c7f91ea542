/*
 * Runs the copied executable as a child made with fork and execv. The child's pid is kept in pid_,
 * and the exit code of a run that ended is kept in exitCode_. Every wait, signal and kill path
 * reaps the child with waitpid and then sets pid_ to -1, so later calls and the destructor see no
 * live process. Standard output and error go to files in the program directory, which Output and
 * ErrorOutput read back. RunOnce forks a separate child, reaps it itself and never touches pid_.
 */
#include "real_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/cp950.h"
#include "db/db_test_env.h"
#include "support/test_env.h"

namespace tovrak::test {

RealProgram::RealProgram(const std::string& programDir, const std::string& stem, Build build)
    : dir_(programDir), exeName_(stem + std::to_string(::getpid())) {
  std::filesystem::copy_file(build == Build::Window ? TOVRAK_EXE : TOVRAK_HEADLESS_EXE,
                             Path(exeName_));
}

RealProgram::~RealProgram() {
  if (pid_ > 0) Kill();
}

void RealProgram::WriteIni(const std::vector<std::pair<std::string, std::string>>& keys) const {
  std::string text = "[Param]\r\n";
  bool statusPort = false;
  for (const auto& [key, value] : keys) {
    text += key + "=" + value + "\r\n";
    // Only an exact "StatusPort" key counts.
    statusPort = statusPort || key == "StatusPort";
  }
  // The page's default port may be anybody's: a test that reads the page
  // picks a free one.
  if (!statusPort) text += "StatusPort=0\r\n";
  // Keys are written in the given order, and a key given twice is written twice.
  Spit(IniFile(), ToCp950(text));
}

void RealProgram::WriteServiceIni(
    const std::string& incoming, const std::string& poTime,
    const std::vector<std::pair<std::string, std::string>>& more) const {
  std::vector<std::pair<std::string, std::string>> keys = {
      {"CheckInterval", "2"}, {"DataSource", "127.0.0.1"}, {"DBPort", TestPgPort()},
      {"OrderDir", incoming}, {"DBProvider", "POSTGRES"},  {"POTime", poTime},
      {"StatusPort", "0"}};  // a test that reads the status page picks its own port
  for (const auto& [key, value] : more) {
    // A key of `more` already in the list has its value replaced where it stands; any other key is
    // appended. For example, {{"CheckInterval", "5"}} leaves the first line as CheckInterval=5.
    auto at = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
    if (at != keys.end())
      at->second = value;
    else
      keys.emplace_back(key, value);
  }
  WriteIni(keys);
}

void RealProgram::Start(const std::vector<std::string>& args) { Launch(Path(exeName_), args); }

void RealProgram::StartAsUnit(const std::string& unitFile) {
  std::string execStart;
  std::istringstream unit(Slurp(unitFile));
  for (std::string line; std::getline(unit, line);)
    if (line.starts_with("ExecStart=")) execStart = line.substr(10);
  std::vector<std::string> words;
  std::istringstream split(execStart);
  for (std::string w; split >> w;) words.push_back(w);
  ASSERT_FALSE(words.empty()) << unitFile;
  std::vector<std::string> args;
  // words[0], the unit's executable, is left out because this copy runs instead. Every word
  // starting with "/" becomes dir_, so "ExecStart=/x/Tovrak --config /y" gives the args
  // {"--config", dir_}.
  for (size_t i = 1; i < words.size(); ++i)
    args.push_back(words[i].starts_with("/") ? dir_ : words[i]);
  Launch(Path(exeName_), args);
}

void RealProgram::StartWithClosedOutput(const std::vector<std::string>& args) {
  Launch(Path(exeName_), args, true);
}

void RealProgram::Launch(const std::string& exe, const std::vector<std::string>& args,
                         bool closedOutput) {
  int pipeEnds[2] = {-1, -1};
  if (closedOutput && ::pipe(pipeEnds) != 0) pipeEnds[0] = pipeEnds[1] = -1;
  const std::string out = Path("stdout.txt");
  const std::string err = Path("stderr.txt");
  const std::string config = Path("config");
  // argv is built before the fork, so the child only sets variables, opens files, duplicates
  // descriptors and execs.
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // These are set after the defaults, so a SetEnv entry can override XDG_CONFIG_HOME or
    // QT_QPA_PLATFORM.
    for (const auto& [name, value] : env_) ::setenv(name.c_str(), value.c_str(), 1);
    // O_APPEND keeps the output of every start in one file.
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(closedOutput ? pipeEnds[1] : o, 1);
    ::dup2(e, 2);
    // Once the child closes the read end and the parent closes both ends, the pipe has no reader,
    // so the program's writes to standard output meet a broken pipe.
    if (closedOutput) ::close(pipeEnds[0]);
    // Exit code 126 marks a failed chdir and 127 a failed exec.
    if (::chdir(dir_.c_str()) != 0) ::_exit(126);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  if (closedOutput) {
    ::close(pipeEnds[0]);  // nobody reads what it prints
    ::close(pipeEnds[1]);
  }
}

int RealProgram::RunOnce(const std::vector<std::string>& args, std::string& out,
                         int seconds) const {
  const std::string outFile = Path("once-stdout.txt");
  const std::string errFile = Path("once-stderr.txt");
  const std::string exe = Path(exeName_);
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // O_TRUNC makes each RunOnce's files hold only that run's output.
    const int o = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  int code = -1;
  // Polls every 50 ms, seconds*20+1 times in all; 60 seconds gives 1201 checks.
  for (int i = 0; i <= seconds * 20; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      // A death by signal becomes 128 plus the signal number, so SIGKILL gives 137.
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A run that did not end is killed and reaped so it leaves no zombie. Its output is still read,
  // and -1 is returned.
  if (code == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  out = Slurp(outFile);
  return code;
}

// WaitExit(0) makes one non-blocking check. If it reaps the child, pid_ becomes -1 and exitCode_
// keeps the code for Terminate and Signal.
bool RealProgram::Running() { return pid_ > 0 && WaitExit(0) == -1; }

std::string RealProgram::Output() const { return Slurp(Path("stdout.txt")); }
std::string RealProgram::ErrorOutput() const { return Slurp(Path("stderr.txt")); }

bool RealProgram::WaitForOutput(const std::vector<std::string>& texts, int seconds) {
  for (int i = 0; i <= seconds * 10; ++i) {
    const std::string out = Output();
    bool all = true;
    for (const std::string& t : texts) all = all && out.find(t) != std::string::npos;
    if (all) return true;
    // This check comes after reading the output, so lines written just before the program ended
    // still count.
    if (!Running()) return false;  // it ended: nothing more will come
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

int RealProgram::WaitExit(int seconds) {
  for (int i = 0; i <= seconds * 20; ++i) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitCode_;
    }
    // There is no sleep after the last check, so WaitExit(0) returns at once.
    if (i < seconds * 20) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

int RealProgram::Terminate(int seconds) {
  // If the program was never started, this returns -2.
  if (pid_ <= 0) return exitCode_;  // it had ended by itself
  ::kill(pid_, SIGTERM);
  const int rc = WaitExit(seconds);
  // After a timeout the program is killed, but -1 is still returned.
  if (rc == -1) Kill();
  return rc;
}

int RealProgram::Signal(int signal, int seconds) {
  if (pid_ <= 0) return exitCode_;
  ::kill(pid_, signal);
  const int rc = WaitExit(seconds);
  if (rc == -1) Kill();
  return rc;
}

void RealProgram::Freeze() {
  // The guard keeps kill from getting pid -1, which POSIX sends to every process the caller may
  // signal.
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void RealProgram::Wake() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void RealProgram::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace tovrak::test
