/*
 * The benchmarks' shared setup. The constructor makes a temporary program directory, points the
 * global settings and per-user config there, installs the no-wait clock and aims the model's
 * settings at the local server on the port from TOVRAK_TEST_PGPORT. The destructor uninstalls the
 * clock and deletes the directory. Connect must run before Exec or QueryLong, which use the
 * headquarters connection. Setup and query failures end the process through Fail with exit code 1.
 */
#include "bench_env.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/app_info.h"
#include "base/cp950.h"
#include "base/global_settings.h"
#include "base/ui_port.h"
#include "db/hq_connection.h"

namespace tovrak::bench {

DateTime NoWaitClock::Now() {
  // Whole seconds only: to_time_t drops the fraction of the current second.
  return DateTime::FromTimeT(
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

std::string Port() {
  const char* port = std::getenv("TOVRAK_TEST_PGPORT");
  return port ? port : "";
}

BenchEnv::BenchEnv() {
  // Checked first, so nothing is created on disk when no server port is given.
  if (Port().empty())
    Fail("TOVRAK_TEST_PGPORT is not set: start the server with scripts/pg-start.sh");
  std::string tmpl = (std::filesystem::temp_directory_path() / "tovrak-bench-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so tmpl then names the directory it created.
  if (!::mkdtemp(tmpl.data())) Fail("mkdtemp failed");
  dir = tmpl;
  inDir = dir + "/in";
  std::filesystem::create_directories(inDir);
  std::filesystem::create_directories(dir + "/LOG");
  SetAppLocation(dir, "Tovrak");
  ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  // Reset before filling, so no value from an earlier setup carries over.
  GlobalSettings = {};
  GlobalSettings.IniFile = dir + "/Tovrak.INI";
  GlobalSettings.LogFile = dir + "/Tovrak.LOG";
  GlobalSettings.ErrFile = dir + "/Tovrak.ERR";
  GlobalSettings.Calendar = "YYYY/MM/DD";
  GlobalSettings.DateSep = "/";
  SetClock(&clock);
  model.ShowActivityOf(activity);
  model.InitForm();
  state.settings.OrderDir = inDir;
  state.settings.DataSource = "127.0.0.1";
  state.settings.DBProvider = "POSTGRES";
  state.settings.DBPort = Port();
}

BenchEnv::~BenchEnv() {
  SetClock(nullptr);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir, ec);
}

void BenchEnv::Connect() {
  if (!ConnectServer(hq, state.settings, activity))
    Fail("cannot open ZHQ on port " + Port() + "; see " + GlobalSettings.ErrFile);
}

void BenchEnv::Exec(const std::string& sql) {
  try {
    hq.get()->Execute(sql);
  } catch (const std::exception& e) {
    Fail(sql + ": " + e.what());
  }
}

void WriteCp950Lines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  std::ofstream(path, std::ios::binary) << ToCp950(text);
}

long CountFiles(const std::string& dir) {
  long n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

long BenchEnv::QueryLong(const std::string& sql) {
  try {
    Recordset rs = hq.get()->Execute(sql);
    // An empty result or a NULL first value reads as 0, and so does text that atol cannot read as
    // a number.
    return rs.Eof() ? 0 : std::atol(rs.Value(0).value_or("0").c_str());
  } catch (const std::exception& e) {
    Fail(sql + ": " + e.what());
  }
}

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long CurrentRssKB() {
  std::ifstream s("/proc/self/status");
  std::string line;
  while (std::getline(s, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

void Row(const std::string& figure, const std::string& measured, const std::string& rate,
         const std::string& ratio) {
  std::printf("| %s | %s | %s | %s |\n", figure.c_str(), measured.c_str(), rate.c_str(),
              ratio.c_str());
  std::fflush(stdout);
}

std::string Fmt(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  // Output longer than 511 characters is cut off at the buffer's end.
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

void Fail(const std::string& why) {
  std::fprintf(stderr, "bench: %s\n", why.c_str());
  std::exit(1);
}

}  // namespace tovrak::bench
