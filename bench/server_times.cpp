#include "server_times.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_env.h"
#include "pg_pipeline.h"

namespace tovrak::bench {

namespace {

void Run(PGconn* conn, const std::string& sql) {
  PGresult* res = PQexec(conn, sql.c_str());
  const ExecStatusType status = PQresultStatus(res);
  const std::string error = PQresultErrorMessage(res);
  PQclear(res);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(sql + ": " + error);
}

// Milliseconds of `sql`, median of `times`.
double MedianMs(PGconn* conn, const std::string& sql, int times) {
  std::vector<double> ms;
  for (int i = 0; i < times; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    Run(conn, sql);
    ms.push_back(SecondsSince(t0) * 1000);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

ServerTimes MeasureServerTimes(int times) {
  PGconn* conn = OpenBenchDatabase("ZHQ");
  // A table of its own, WAL-logged (neither temporary nor unlogged), so
  // that each commit waits for the disk.
  Run(conn, "DROP TABLE IF EXISTS tovrak_bench_commits");
  Run(conn, "CREATE TABLE tovrak_bench_commits (n int)");
  Run(conn, "SELECT 1");
  ServerTimes t{};
  t.commitMs = MedianMs(conn, "BEGIN; INSERT INTO tovrak_bench_commits VALUES (1); COMMIT", times);
  t.roundTripMs = MedianMs(conn, "SELECT 1", times);
  Run(conn, "DROP TABLE tovrak_bench_commits");
  PQfinish(conn);
  return t;
}

}  // namespace tovrak::bench
