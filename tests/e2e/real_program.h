// The real Tovrak executable run as a user runs it: copied under a name of
// its own into a program directory (so its single-instance mark and its
// INI, logs and LOG folder are this test's alone), started with the
// offscreen platform, its activity log read from its standard output.
// Either build: the window, or the service without it (build/app/headless).
// Two copies made with the same stem in one test share their name, and so
// the single-instance mark, whatever their build.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace tovrak::test {

enum class Build { Window, Headless };

class RealProgram {
 public:
  // `programDir` must exist; the executable of `build` is copied into it
  // as `stem` + the test process id.
  RealProgram(const std::string& programDir, const std::string& stem, Build build = Build::Window);
  ~RealProgram();  // kills a program still running
  RealProgram(const RealProgram&) = delete;
  RealProgram& operator=(const RealProgram&) = delete;

  const std::string& exeName() const { return exeName_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string IniFile() const { return Path(exeName_ + ".INI"); }
  std::string TraceLog() const { return Path(exeName_ + ".LOG"); }
  std::string ErrorLog() const { return Path(exeName_ + ".ERR"); }

  // Writes the [Param] section of the program's INI (CP950, CR LF), with
  // StatusPort=0 unless `keys` name one: no test listens on a fixed port.
  void WriteIni(const std::vector<std::pair<std::string, std::string>>& keys) const;
  // Writes the INI of a service on the test server watching `incoming`: a
  // pass every two seconds, the daily transfer at `poTime` ("": none), then
  // `more`, whose keys replace those before them.
  void WriteServiceIni(const std::string& incoming, const std::string& poTime = "",
                       const std::vector<std::pair<std::string, std::string>>& more = {}) const;

  // Sets `name` to `value` in the environment of every later start (as a
  // supervisor does: NOTIFY_SOCKET, WATCHDOG_USEC, JOURNAL_STREAM).
  void SetEnv(const std::string& name, const std::string& value) { env_.emplace_back(name, value); }

  // Starts the program with `args`, in the test's directory; its standard
  // output and error are appended to one file each over all starts. The
  // service starts by itself 30 seconds later.
  void Start(const std::vector<std::string>& args = {});
  // Starts the program as the systemd unit `unitFile` does: its ExecStart
  // line as written, where every directory the line names (the INI's, the
  // data's) stands for this program's directory and the unit's executable
  // for this copy.
  void StartAsUnit(const std::string& unitFile);
  bool Running();
  // The process id of the run under way (-1 before the first start).
  pid_t Pid() const { return pid_; }
  // Everything the program printed so far (its activity log lines).
  std::string Output() const;
  std::string ErrorOutput() const;  // its standard error
  // Waits up to `seconds` for the program to end by itself: its exit code,
  // or -1 while it still runs.
  int WaitExit(int seconds);
  // Waits up to `seconds` for every text of `texts` to appear in the output.
  bool WaitForOutput(const std::vector<std::string>& texts, int seconds);
  // Runs the program once more with `args` beside a running one (as a
  // monitoring system would) and waits up to `seconds` for its end; its
  // exit code (-1 when it did not end: it is then killed), its standard
  // output in `out`.
  int RunOnce(const std::vector<std::string>& args, std::string& out, int seconds = 60) const;
  // As Start, with a standard output whose reader has gone (a pipe closed
  // at its other end, as `Tovrak | head -n 1` leaves it).
  void StartWithClosedOutput(const std::vector<std::string>& args = {});
  // SIGTERM, as the operator's exit; the exit code, or -1 when it did not
  // end within `seconds` (it is then killed).
  int Terminate(int seconds = 30);
  // Sends `signal` and waits as Terminate does; the exit code, or 128 plus
  // the signal's number when it ended by a signal.
  int Signal(int signal, int seconds = 30);
  // SIGSTOP and SIGCONT: the program frozen where it stands, and woken.
  void Freeze();
  void Wake();
  // SIGKILL: the program ends where it stands.
  void Kill();

 private:
  void Launch(const std::string& exe, const std::vector<std::string>& args,
              bool closedOutput = false);

  std::string dir_, exeName_;
  std::vector<std::pair<std::string, std::string>> env_;
  pid_t pid_ = -1;
  int exitCode_ = -2;  // of the last run that ended
};

}  // namespace tovrak::test
