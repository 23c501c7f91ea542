// Times LoadSEFile of a daily data file against what an operator would run
// instead (psql \copy of the same rows; psql -1 -f of the row statements),
// and, through ODBC, against one row statement per line in one transaction.
// LoadSEFile runs on a connection already open, so \copy is timed by psql's
// own \timing, from its connected session; the whole psql process (start and
// connect included) is shown beside it.
// "memory N" loads an N-row file and prints the peak memory above idle.
//
// Needs TOVRAK_TEST_PGPORT (scripts/pg-start.sh) and psql at $PSQL.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/app_info.h"
#include "base/cp950.h"
#include "base/global_settings.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "db/pass_context.h"
#include "format/table_text.h"
#include "loaders/se_file.h"

using namespace tovrak;
namespace fs = std::filesystem;

namespace {

std::string Port() {
  return std::getenv("TOVRAK_TEST_PGPORT") ? std::getenv("TOVRAK_TEST_PGPORT") : "";
}

std::unique_ptr<Connection> OpenConn(bool odbc) {
  const std::string common = "DATABASE=ZHQ;SERVER=127.0.0.1;PORT=" + Port() + ";UID=KBHX;PWD=6039;";
  auto c = std::make_unique<Connection>();
  c->SetConnectionString(odbc ? "Provider=MSDASQL;DRIVER={PostgreSQL Unicode};" + common
                              : "DRIVER={PostgreSQL Unicode};" + common);
  c->Open();
  return c;
}

const char* kCols = "storeid,opdate,CheckNo,POSID,CheckTime,Amt,PayType,UserID";

std::string DataLine(long i) {
  return "'S001',#2024/01/31#,'C" + std::to_string(i) +
         "','POS1',#2024/01/31 10:" + std::to_string(10 + i % 50) + ":00#," +
         std::to_string(i % 1000) + ".25,'現金','U01'";
}

void WriteSEFile(const std::string& path, long rows) {
  std::ofstream out(path, std::ios::binary);
  out << "TABLECSV_bench_day\r\n" << kCols << "\r\n";
  for (long i = 1; i <= rows; ++i) out << ToCp950(DataLine(i)) << "\r\n";
}

void WriteCopyFile(const std::string& path, long rows) {
  std::ofstream out(path, std::ios::binary);
  for (long i = 1; i <= rows; ++i)
    out << "S001\t2024-01-31\tC" << i << "\tPOS1\t2024-01-31 10:" << (10 + i % 50) << ":00\t"
        << (i % 1000) << ".25\t現金\tU01\n";
}

void WriteStatements(const std::string& path, long rows) {
  std::ofstream out(path, std::ios::binary);
  for (long i = 1; i <= rows; ++i)
    out << RowStatement("bench_day", kCols, DataLineValues(DataLine(i))) << ";\n";
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// "min / median / max s"
std::string Spread(const std::vector<double>& v) {
  char text[80];
  std::snprintf(text, sizeof text, "%.3f / %.3f / %.3f s", Min(v), Median(v), Max(v));
  return text;
}

void Exec(Connection& conn, const std::string& sql) { conn.Execute(sql); }

void Prepare(Connection& conn) {
  Exec(conn, "DROP TABLE IF EXISTS bench_day");
  Exec(conn,
       "CREATE TABLE bench_day (RNo serial PRIMARY KEY, storeid varchar(12) NOT NULL, opdate date "
       "NOT NULL, "
       "CheckNo varchar(20), POSID varchar(20), CheckTime timestamp, Amt numeric(15,4), PayType "
       "varchar(10), "
       "UserID varchar(20), FileDate timestamp)");
  Exec(conn, "CREATE INDEX bench_day_idx ON bench_day (storeid, opdate)");
}

std::string PsqlCommand(const std::string& args) {
  return "PGPASSWORD=6039 " + std::string(std::getenv("PSQL") ? std::getenv("PSQL") : "psql") +
         " -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + Port() + " -U KBHX -d ZHQ " + args;
}

// The whole psql process: its start and its connection included.
double Psql(const std::string& args) {
  const std::string cmd = PsqlCommand(args) + " >/dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
  return Seconds(t0);
}

// One psql command as psql's own \timing measures it: from a connected
// session, like LoadSEFile on its open connection. An autocommitted \copy
// includes its commit.
double PsqlTiming(const std::string& command) {
  const std::string cmd = PsqlCommand("-c '\\timing on' -c \"" + command + "\"");
  FILE* out = popen(cmd.c_str(), "r");
  double ms = -1;
  char line[512];
  while (out && std::fgets(line, sizeof line, out))
    if (std::sscanf(line, "Time: %lf ms", &ms) == 1) continue;
  if (!out || pclose(out) != 0 || ms < 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
  return ms / 1000;
}

// LoadSEFile with the previous load's rows in place: deletion, load, commit,
// move. The connection is lent to a pass's headquarters for the load.
double TimeLoad(std::unique_ptr<Connection>& conn, const std::string& dir,
                const std::string& master) {
  const std::string path = dir + "/SE20240131_S001.txt";
  fs::copy_file(master, path, fs::copy_options::overwrite_existing);
  Headquarters hq;
  hq.slot() = std::move(conn);
  ActivityLog activity;
  PassContext ctx(Settings(), hq, activity);
  const auto t0 = std::chrono::steady_clock::now();
  const bool loaded = LoadSEFile(ctx, path, "S001", "2024/01/31");
  const double seconds = Seconds(t0);
  conn = std::move(hq.slot());
  if (!loaded) {
    std::fprintf(stderr, "LoadSEFile failed\n");
    std::exit(1);
  }
  return seconds;
}

long PeakKB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

long CurrentKB() {
  std::ifstream s("/proc/self/status");
  std::string line;
  while (std::getline(s, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (Port().empty()) {
    std::fprintf(stderr, "TOVRAK_TEST_PGPORT is not set\n");
    return 1;
  }
  const std::string dir =
      (fs::temp_directory_path() / ("tovrak-bench-" + std::to_string(::getpid()))).string();
  fs::create_directories(dir + "/LOG");
  SetAppLocation(dir, "Tovrak");
  GlobalSettings.ErrFile = dir + "/Tovrak.ERR";
  GlobalSettings.LogFile = dir + "/Tovrak.LOG";

  if (argc > 2 && std::string(argv[1]) == "memory") {
    const long rows = std::atol(argv[2]);
    const std::string master = dir + "/master.txt";
    WriteSEFile(master, rows);
    auto conn = OpenConn(false);
    Prepare(*conn);
    const long idle = CurrentKB();
    const double s = TimeLoad(conn, dir, master);
    std::printf(
        "| Daily data memory: a %ld-row file (%.0f MB), LoadSEFile, libpq | %.2f s | %.0f rows/s | "
        "peak %ld MB above idle (idle %ld MB) |\n",
        rows, fs::file_size(master) / 1e6, s, rows / s, (PeakKB() - idle) / 1024, idle / 1024);
    fs::remove_all(dir);
    return 0;
  }

  const long rows = argc > 1 ? std::atol(argv[1]) : 20000;
  const int runs = 5;
  const std::string master = dir + "/master.txt", copyFile = dir + "/rows.copy",
                    sqlFile = dir + "/rows.sql";
  WriteSEFile(master, rows);
  WriteCopyFile(copyFile, rows);
  WriteStatements(sqlFile, rows);

  auto conn = OpenConn(false);
  Prepare(*conn);
  // Each run: LoadSEFile replacing the previous run's rows (deletion, load,
  // commit, move), then \copy into the emptied table, then psql -1 -f.
  std::vector<double> load, copy, copyProcess, file, start;
  const std::string copyCommand =
      "\\copy bench_day (" + std::string(kCols) + ") from '" + copyFile + "'";
  for (int r = 0; r < runs; ++r) {
    load.push_back(TimeLoad(conn, dir, master));
    Exec(*conn, "TRUNCATE bench_day");
    copy.push_back(PsqlTiming(copyCommand));
    Exec(*conn, "TRUNCATE bench_day");
    copyProcess.push_back(Psql("-c \"" + copyCommand + "\""));
    Exec(*conn, "TRUNCATE bench_day");
    file.push_back(Psql("-1 -f " + sqlFile));
    start.push_back(Psql("-c ''"));
  }
  // A run meets the goal when its load takes at most 1.25 times the \copy
  // of the same run (the two run back to back on the same server).
  double worst = 0;
  for (int r = 0; r < runs; ++r) worst = std::max(worst, load[r] / copy[r]);
  const double l = Median(load), c = Median(copy), f = Median(file);
  std::printf(
      "| Daily data: %ld-row file, LoadSEFile, libpq (COPY), min / median / max of %d | %s | %.0f "
      "rows/s | %.2f x psql \\copy (medians); per run at most %.2f x: %s run met <= 1.25; "
      "slowest / fastest \\copy %.2f x |\n",
      rows, runs, Spread(load).c_str(), rows / l, l / c, worst,
      worst <= 1.25 ? "every" : "not every", Max(load) / Min(copy));
  std::printf(
      "| Daily data: psql \\copy of the same rows (the limit), psql's \\timing, min / median / max "
      "of %d | %s | %.0f rows/s | the whole psql process: median %.3f s (start and connect alone "
      "%.3f s) |\n",
      runs, Spread(copy).c_str(), rows / c, Median(copyProcess), Median(start));
  std::printf(
      "| Daily data: psql -1 -f of the row statements (the peer), whole process, min / median / "
      "max "
      "of %d | %s | %.0f rows/s | LoadSEFile %.1f x faster (medians; goal >= 20) |\n",
      runs, Spread(file).c_str(), rows / f, f / l);

  conn = OpenConn(true);
  std::vector<double> odbcLoad, odbcRows;
  for (int r = 0; r < runs; ++r) {
    odbcLoad.push_back(TimeLoad(conn, dir, master));
    Exec(*conn, "TRUNCATE bench_day");
    const auto t0 = std::chrono::steady_clock::now();
    conn->BeginTrans();
    for (long i = 1; i <= rows; ++i)
      conn->Execute(RowStatement("bench_day", kCols, DataLineValues(DataLine(i))));
    conn->CommitTrans();
    odbcRows.push_back(Seconds(t0));
  }
  const double ol = Median(odbcLoad), orows = Median(odbcRows);
  std::printf(
      "| Daily data: LoadSEFile, ODBC (psqlODBC, batches) | %.3f s | %.0f rows/s | %.1f x faster "
      "than row statements (goal >= 7) |\n",
      ol, rows / ol, orows / ol);
  std::printf(
      "| Daily data: ODBC, one statement per row, one transaction | %.3f s | %.0f rows/s | |\n",
      orows, rows / orows);
  Exec(*conn, "DROP TABLE bench_day");
  fs::remove_all(dir);
  return 0;
}
