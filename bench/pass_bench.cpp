// Passes of the receive cycle that import nothing: over an empty incoming
// directory, and over 5,000 order files that all grow during the size
// check (listing and size check only). Then the memory of a long run:
// 100,000 activity-log entries and 10,000 passes. The 3-second wait of the
// size check is left out. Prints rows of the table of scripts/bench.sh.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_env.h"
#include "cycle/service_working.h"
#include "service/receive_pass.h"

using namespace tovrak;
using namespace tovrak::bench;

namespace {

constexpr int kEmptyPasses = 10000;
constexpr int kGrowingFiles = 5000;
constexpr int kGrowingPasses = 5;
constexpr long kLogEntries = 100000;
constexpr double kCheckIntervalSeconds = 5;  // the default "CheckInterval"

double TimedPasses(BenchEnv& env, int passes) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < passes; ++i) RunReceivePass(env.state, env.hq, env.activity);
  return SecondsSince(t0);
}

// What the pass cannot do with less: list the directory and read every
// file's size twice.
double BareListing(const std::string& dir) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') names.push_back(dir + "/" + e->d_name);
  ::closedir(d);
  struct stat st;
  for (int round = 0; round < 2; ++round)
    for (const std::string& n : names) ::stat(n.c_str(), &st);
  return SecondsSince(t0);
}

// One more byte at the end of each file: an upload still going on.
void GrowAll(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || ::write(fd, "x", 1) != 1) Fail("cannot grow " + p);
    ::close(fd);
  }
}

}  // namespace

int main() {
  BenchEnv env;
  env.Connect();

  // Warm up, so that what is measured afterwards is growth, not first use.
  for (int i = 0; i < 1000; ++i)
    env.activity.Write("資料轉入", "成功轉入PO訂單,檔名:PO000000SB00-0.txt");
  TimedPasses(env, 100);
  const long rssStart = CurrentRssKB();

  // Empty incoming directory: no wait, no database.
  const double empty = TimedPasses(env, kEmptyPasses) / kEmptyPasses;
  Row(Fmt("Pass over an empty incoming directory, mean of %d", kEmptyPasses),
      Fmt("%.3f ms", empty * 1000), Fmt("%.0f passes/s", 1 / empty),
      Fmt("%.4f%% of the 5-second check interval", empty / kCheckIntervalSeconds * 100));
  const long rssAfterPasses = CurrentRssKB();

  // Activity log: the grid keeps 1,000 entries however many are written.
  const auto t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < kLogEntries; ++i)
    env.activity.Write("資料轉入", Fmt("成功轉入PO訂單,檔名:PO%06ldSB%02ld-1.txt", i, i % 50));
  const double logSeconds = SecondsSince(t0);
  const long rssEnd = CurrentRssKB();
  Row(Fmt("Activity log: %ld entries (WriteFGLog), grid of %d", kLogEntries, env.model.MaxLogRows),
      Fmt("%.2f s", logSeconds), Fmt("%.0f entries/s", kLogEntries / logSeconds),
      Fmt("%d rows shown afterwards", env.model.fgSysLog.Rows() - 1));
  Row(Fmt("Memory after %d passes and %ld log entries", kEmptyPasses, kLogEntries),
      Fmt("RSS %ld KB -> %ld KB -> %ld KB", rssStart, rssAfterPasses, rssEnd),
      Fmt("%+ld KB", rssEnd - rssStart),
      Fmt("%.3f x the RSS before (flat: 1.0)", double(rssEnd) / rssStart));

  // 5,000 order files, each one byte longer by the end of the wait.
  std::vector<std::string> paths;
  for (int i = 0; i < kGrowingFiles; ++i) {
    paths.push_back(env.inDir + Fmt("/PO%06dSB%02d-1.txt", i, i % 50));
    WriteCp950Lines(paths.back(), {"TABLECSV_PO_H"});
  }
  double growSeconds = 0;
  env.clock.onSleep = [&] {
    const auto g0 = std::chrono::steady_clock::now();
    GrowAll(paths);
    growSeconds += SecondsSince(g0);
  };
  const int entriesBefore = env.model.fgSysLog.Rows();
  const double growing = (TimedPasses(env, kGrowingPasses) - growSeconds) / kGrowingPasses;
  env.clock.onSleep = nullptr;
  if (CountFiles(env.inDir) != kGrowingFiles || !env.state.pass.FileList.empty() ||
      env.model.fgSysLog.Rows() != entriesBefore)
    Fail("a growing file was handled; see " + env.dir);
  const double bare = BareListing(env.inDir);
  Row(Fmt("Pass over %d order files all still growing (listed, sizes checked, none handled), mean "
          "of %d",
          kGrowingFiles, kGrowingPasses),
      Fmt("%.1f ms (%.1f us per file)", growing * 1000, growing / kGrowingFiles * 1e6),
      Fmt("%.0f passes/s", 1 / growing),
      Fmt("%.1f x a bare listing with two size reads per file (%.1f ms); %.0f x the empty pass",
          growing / bare, bare * 1000, growing / empty));
  return 0;
}
