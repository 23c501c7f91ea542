// One pass of the receive cycle over 1,000 store-order files of ten items
// from 50 stores, each store with a database of its own, imported with
// their delivery plans by the program's own handlers; the 3-second wait of
// the size check is left out. Prints rows of the table of scripts/bench.sh.
//
// Sets up on the benchmark server: databases ZB01..ZB50, Store rows
// B01..B50, factory codes for half of the stores and the item-to-factory
// settings of every store and item ("F0" for every other item).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/date_format.h"
#include "bench_env.h"
#include "cycle/service_working.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "order_file.h"
#include "orders_bound.h"
#include "server_cpu.h"
#include "server_times.h"
#include "service/receive_pass.h"

using namespace tovrak;
using namespace tovrak::bench;

namespace {

constexpr int kStores = 50;
constexpr int kFiles = 1000;
constexpr int kItems = 10;

struct Item {
  int typeNo;
  const char* typeName;
  const char* code;
  const char* name;
  int price;
};

const Item kMenu[kItems] = {
    {1, "蛋糕", "C001", "鮮奶油蛋糕", 450}, {1, "蛋糕", "C002", "芋泥蛋糕", 520},
    {1, "蛋糕", "C003", "巧克力蛋糕", 480}, {1, "蛋糕", "C004", "草莓蛋糕", 560},
    {2, "喜餅", "W001", "綠豆椪", 60},      {2, "喜餅", "W002", "鳳梨酥", 35},
    {2, "喜餅", "W003", "蛋黃酥", 45},      {2, "喜餅", "W004", "太陽餅", 30},
    {3, "麵包", "B001", "菠蘿麵包", 25},    {3, "麵包", "B002", "紅豆麵包", 28},
};

std::string StoreID(int s) { return Fmt("B%02d", s + 1); }
std::string Q(const std::string& text) { return "'" + text + "'"; }

void PrepareStores(BenchEnv& env) {
  for (int s = 0; s < kStores; ++s) {
    const std::string id = StoreID(s), db = "ZB" + id.substr(1);
    if (env.QueryLong("SELECT count(*) FROM pg_database WHERE datname = " + Q(db)) > 0)
      env.Exec("DROP DATABASE \"" + db + "\" WITH (FORCE)");
    env.Exec("CREATE DATABASE \"" + db + "\"");
    env.Exec("DELETE FROM Store WHERE StoreID = " + Q(id));
    env.Exec("INSERT INTO Store (StoreID, StoreName, CompNo, FileDate) VALUES (" + Q(id) +
             ", '門市" + id + "', " + Q(db) + ", now())");
    env.Exec("DELETE FROM ProdFSet WHERE StoreID = " + Q(id));
    for (int i = 0; i < kItems; ++i)
      env.Exec(
          Fmt("INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID, FileDate) VALUES ('%s', "
              "'%s', %d, "
              "'%s', now())",
              id.c_str(), kMenu[i].name, kMenu[i].typeNo, i % 2 ? "F1" : "F0"));
    // Half of the stores have a factory of their own for the "F0" items.
    env.Exec("DELETE FROM xxCode WHERE CodeType = 'Factory' AND Code = " + Q("F" + id));
    if (s % 2 == 0)
      env.Exec("INSERT INTO xxCode (CodeType, Code, Dscp, SortNo, FileDate) VALUES ('Factory', " +
               Q("F" + id) + ", " + Q(id) + ", 9, now())");
  }
}

// File number n: store n % 50, its (n / 50)th order of the day; every order
// has a plan of its own (ship date and batch differ within a store).
void WriteOrderFile(const std::string& inDir, int n, const DateTime& today) {
  const int s = n % kStores, seq = n / kStores;
  const std::string store = StoreID(s);
  const std::string orderNo = Fmt("%06dS%s-%d", seq + 1, store.c_str(), seq % 9 + 1);
  const std::string day = FormatDate(today, "YYYY/MM/DD");
  const std::string ship = FormatDate(today.AddDays(1 + seq / 9), "YYYY/MM/DD");
  const std::string stamp = day + Fmt(" 10:%02d:00", seq);
  std::vector<OrderItem> items;
  for (int i = 0; i < kItems; ++i) {
    const Item& m = kMenu[(i + n) % kItems];
    items.push_back({m.typeNo, m.typeName, m.code, m.name, m.price, 1 + (i + seq) % 5});
  }
  const auto lines = OrderFileLines(orderNo, store, day, ship, stamp, items);
  WriteCp950Lines(inDir + "/PO" + orderNo + ".txt", lines);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Milliseconds per file of `seconds` spent over `runs` runs.
double PerFileMs(double seconds, int runs) { return seconds / runs / kFiles * 1000; }

void Verify(BenchEnv& env, int entriesBefore) {
  const long left = CountFiles(env.inDir);
  const int entries = env.model.fgSysLog.Rows() - entriesBefore;
  const long headers = env.QueryLong("SELECT count(*) FROM PO_H WHERE StoreID LIKE 'B__'");
  const long items = env.QueryLong("SELECT count(*) FROM PO_I WHERE StoreID LIKE 'B__'");
  const long plan = env.QueryLong("SELECT count(*) FROM PRODPLAN WHERE StoreID LIKE 'B__'");
  if (left != 0 || entries != kFiles || headers != kFiles || items != kFiles * kItems ||
      plan != kFiles * kItems)
    Fail(
        Fmt("orders pass incomplete: %ld files left, %d log entries, %ld PO_H, %ld PO_I, %ld "
            "PRODPLAN rows; see %s",
            left, entries, headers, items, plan, env.dir.c_str()));
}

// The database a statement went to, from the connection string shown.
std::string DatabaseOf(const Connection& conn) {
  const std::string text = conn.ConnectionString();
  const size_t at = text.find("DATABASE=");
  if (at == std::string::npos) return "ZHQ";
  const size_t end = text.find(';', at);
  return text.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
}

// An insert into PO_H or PO_I however the table's name is written: as the
// file names it, or quoted ("po_h", [PO_I]) as the import may send it.
bool IsOrderRowInsert(const std::string& sql) {
  constexpr std::string_view kInsert = "INSERT INTO ";
  if (sql.size() < kInsert.size() + 6 || sql.compare(0, kInsert.size(), kInsert) != 0) return false;
  size_t at = kInsert.size();
  if (sql[at] == '"' || sql[at] == '[') ++at;
  std::string table = sql.substr(at, 4);
  for (char& c : table) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return table == "PO_H" || table == "PO_I";
}

// The import's own statements for headquarters (the deletions of the old
// order and the rows of PO_H and PO_I), file by file, from a recorded run.
std::vector<std::vector<std::string>> OrderRowsByFile(
    const std::vector<std::pair<std::string, std::string>>& statements) {
  std::vector<std::vector<std::string>> files;
  for (const auto& [db, sql] : statements) {
    if (db != "ZHQ") continue;
    if (sql.starts_with("Delete from PO_I ")) files.emplace_back();
    if (!files.empty() && (sql.starts_with("Delete from PO_") || IsOrderRowInsert(sql)))
      files.back().push_back(sql);
  }
  return files;
}

// Those statements through ODBC (psqlODBC) to the same server, each file in
// a transaction of its own: sent as the import sends them (one batch per
// file) or one statement per round trip. Returns seconds.
double OdbcOrders(const std::vector<std::vector<std::string>>& files, bool batched) {
  Connection conn;
  conn.SetConnectionString(
      "Provider=MSDASQL;DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;"
      "SERVER=127.0.0.1;PORT=" +
      Port() + ";UID=KBHX;PWD=6039;");
  conn.Open();
  const auto t0 = std::chrono::steady_clock::now();
  for (const auto& file : files) {
    conn.BeginTrans();
    if (batched) {
      if (FirstFailure(conn.ExecuteBatch(file)) < file.size()) Fail("odbc orders: refused");
    } else {
      for (const std::string& sql : file) conn.Execute(sql);
    }
    conn.CommitTrans();
  }
  return SecondsSince(t0);
}

}  // namespace

// argument: the number of runs (3); the median is shown.
int main(int argc, char** argv) {
  const int kRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  BenchEnv env;
  env.Connect();
  PrepareStores(env);
  env.Exec("DELETE FROM PO_I WHERE StoreID LIKE 'B__'");
  env.Exec("DELETE FROM PO_H WHERE StoreID LIKE 'B__'");
  env.Exec("DELETE FROM PRODPLAN WHERE StoreID LIKE 'B__'");
  env.Connect();  // reloads the factory list with the stores' factories

  // The first run finds the stores' order tables missing and creates them;
  // the later ones replace orders that exist, as a store sending its day
  // again would.
  // The last run's statements are recorded for the bounds (the recording
  // costs a copy per statement, in that run only).
  std::vector<double> runs;
  double serverCpu = 0, clientCpu = 0;  // of the timed runs
  std::vector<std::pair<std::string, std::string>> statements;
  for (int r = 0; r < kRuns + 1; ++r) {
    const DateTime today = env.clock.Now().DateOnly();
    for (int n = 0; n < kFiles; ++n) WriteOrderFile(env.inDir, n, today);
    env.model.cmdClear_Click();
    if (r == kRuns)
      Connection::SetStatementObserver(
          [&statements](const Connection& conn, const std::string& sql) {
            statements.emplace_back(DatabaseOf(conn), sql);
          });
    const double server0 = ServerCpuSeconds(), client0 = OwnCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    RunReceivePass(env.state, env.hq, env.activity);
    if (r < kRuns) {
      runs.push_back(SecondsSince(t0));
      serverCpu += ServerCpuSeconds() - server0;
      clientCpu += OwnCpuSeconds() - client0;
    }
    Connection::SetStatementObserver(nullptr);
    Verify(env, 1);
  }
  const double pass = Median(runs);
  Row(Fmt("Orders: one pass over %d order files (%d stores, %d items each) with delivery plans, "
          "median of %d",
          kFiles, kStores, kItems, kRuns),
      Fmt("%.2f s (first run %.2f)", pass, runs[0]), Fmt("%.0f files/s", kFiles / pass),
      Fmt("%.1f ms per file; CPU per file: server %.1f ms, program %.1f ms; %.0f statements per "
          "file",
          pass / kFiles * 1000, PerFileMs(serverCpu, kRuns), PerFileMs(clientCpu, kRuns),
          static_cast<double>(statements.size()) / kFiles));

  // The bounds: the last run's statements sent again, each shape in turn,
  // run after run, on the same server.
  const std::vector<FileStatements> replayed = SplitByFile(statements);
  if (replayed.size() != static_cast<size_t>(kFiles))
    Fail(Fmt("bound: %zu files in the recording, not %d", replayed.size(), kFiles));
  size_t sent = 0;
  for (const FileStatements& f : replayed) sent += f.Count();
  struct Bound {
    BoundShape shape;
    std::string what;
    const char* goal;
    std::vector<double> runs;
    double serverCpu = 0, clientCpu = 0;
  };
  const std::string statementsSent =
      Fmt(" (%.0f statements per file)", static_cast<double>(sent) / kFiles);
  Bound bounds[] = {
      {BoundShape::kTodaysCommits,
       "(a) the pass's statements" + statementsSent + " and its 4 commits per file, pipelined",
       "",
       {}},
      {BoundShape::kTwoCommits, "(b) the same, 2 commits per file, pipelined", "", {}},
      {BoundShape::kPrepared,
       "(c) prepared statements, 2 commits per file, pipelined",
       " (goal <= 1.3)",
       {}},
      {BoundShape::kInFlight,
       "(d) as (c), 4 files of different stores in flight",
       " (goal with 4 workers <= 1.25)",
       {}},
  };
  for (int r = 0; r < kRuns; ++r)
    for (Bound& b : bounds) {
      const ReplayTimes t = ReplayBound(replayed, b.shape);
      b.runs.push_back(t.seconds);
      b.serverCpu += t.serverCpu;
      b.clientCpu += t.clientCpu;
    }
  for (const Bound& b : bounds) {
    const double t = Median(b.runs);
    Row(Fmt("Orders: lower bound %s, median of %d", b.what.c_str(), kRuns), Fmt("%.2f s", t),
        Fmt("%.0f files/s", kFiles / t),
        Fmt("the pass takes %.1f x this bound%s; CPU per file: server %.1f ms, bound %.1f ms",
            pass / t, b.goal, PerFileMs(b.serverCpu, kRuns), PerFileMs(b.clientCpu, kRuns)));
  }
  const ServerTimes server = MeasureServerTimes(200);
  Row("Server: a durable commit (BEGIN; INSERT of one row; COMMIT, as one text), median of 200",
      Fmt("%.3f ms", server.commitMs), "",
      Fmt("%.3f ms above a round trip (the disk's flush)", server.commitMs - server.roundTripMs));
  Row("Server: one round trip (SELECT 1), median of 200", Fmt("%.3f ms", server.roundTripMs), "",
      "");
  const auto files = OrderRowsByFile(statements);
  std::vector<double> odbcBatched, odbcSingle;
  for (int r = 0; r < kRuns; ++r) {
    odbcBatched.push_back(OdbcOrders(files, true));
    odbcSingle.push_back(OdbcOrders(files, false));
  }
  const double ob = Median(odbcBatched), os = Median(odbcSingle);
  Row(Fmt("Orders through ODBC (psqlODBC): the import's rows of the same %zu files for "
          "headquarters, a transaction per file, as one batch each, median of %d",
          files.size(), kRuns),
      Fmt("%.2f s", ob), Fmt("%.0f files/s", files.size() / ob),
      Fmt("%.1f x faster than one statement per round trip", os / ob));
  Row("Orders through ODBC: the same, one statement per round trip", Fmt("%.2f s", os),
      Fmt("%.0f files/s", files.size() / os), "");
  // The benchmark's stores and factories leave the server as it was found.
  env.Exec("DELETE FROM xxCode WHERE CodeType = 'Factory' AND Code LIKE 'FB__'");
  for (const char* table : {"PO_I", "PO_H", "PRODPLAN", "ProdFSet", "Store"})
    env.Exec(std::string("DELETE FROM ") + table + " WHERE StoreID LIKE 'B__'");
  return 0;
}
