// The status page over 5,000 stores: rendering "/" and "/api/board" from a
// made-up board (no network, no database); the same two fetched through the
// status server with the board read from the benchmark server; and a receive
// pass over order files while another thread fetches "/" every 100 ms,
// against the same pass with nobody reading. Prints rows of the table of
// scripts/bench.sh.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/date_format.h"
#include "bench_env.h"
#include "board/store_board.h"
#include "order_file.h"
#include "service/receive_pass.h"
#include "service/status_pages.h"
#include "service/status_publisher.h"
#include "service/status_server.h"
#include "support/free_port.h"

using namespace tovrak;
using namespace tovrak::bench;

namespace {

// main adds kStores - 50 stores named Z0001 on and 50 named Q01 to Q50, so the board shows at
// least kStores rows plus any the Store table held before.
constexpr int kStores = 5000;
// An odd count gives one true middle: the 21 sorted times have their median at index 10.
constexpr int kRuns = 21;
constexpr int kPassFiles = 200;
// Rounds 0 to 13 alternate, even rounds without a reader, odd ones with one, seven of each.
constexpr int kPassRounds = 7;  // of each kind, taken in turn

struct Timing {
  double min, median, max;  // milliseconds
};

template <typename F>
Timing Time(F once) {
  // Three warm-up calls run first and are not recorded.
  for (int warm = 0; warm < 3; ++warm) once();
  std::vector<double> ms;
  for (int run = 0; run < kRuns; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    once();
    ms.push_back(SecondsSince(t0) * 1000);
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2], ms.back()};
}

std::string Shown(const Timing& t) { return Fmt("%.1f / %.1f / %.1f ms", t.min, t.median, t.max); }

// Every state in turn, the names and times as long as real ones.
BoardRead MadeUpBoard(const DateTime& day) {
  BoardRead read;
  read.day = day;
  read.readAt = "2026/12/13 10:00:00";
  StoreBoard board;
  board.day = day;
  // Each row's fields cycle on different moduli: i % 5 == 0 has no daily load, late needs i % 7 ==
  // 0 and no orders (so i a multiple of 28), and every eleventh row carries a failure; i = 0 has
  // all three.
  for (int i = 0; i < kStores; ++i) {
    BoardStoreRow r;
    r.storeID = Fmt("S%04d", i + 1);
    r.storeName = Fmt("門市%d號<店>", i + 1);
    r.orders = i % 4;
    if (r.orders) r.lastOrder = "2026/12/13 09:15:00";
    r.pickups = i % 3;
    if (r.pickups) r.lastPickup = "2026/12/13 08:40:00";
    r.dailyLoaded = i % 5 != 0;
    if (r.dailyLoaded) r.dailyTime = "2026/12/13 02:10:00";
    r.dailyFile = Fmt("SE20261212_S%04d.txt", i + 1);
    r.orderDue = "10:00";
    r.late = i % 7 == 0 && r.orders == 0;
    r.lastOkRow = i;
    if (i % 11 == 0) {
      r.failedFiles = 1;
      r.lastFailure = "2026/12/13 09:20:00";
      r.failureMessage = "PO訂單轉入失敗, 檔名:PO261213S0001-1.txt";
      r.failureCause = "資料表不存在";
      r.lastFailRow = i + 1;
    }
    board.rows.push_back(r);
  }
  // For example h = 2 gives {74, 62}, and h = 11 gives {7, 341}.
  for (int h = 0; h < 24; ++h) board.hours[h] = {h * 37 % 400, h * 31 % 400};
  read.board = board;
  return read;
}

StatusSnapshot MadeUpStatus() {
  StatusSnapshot s;
  s.publishedAt = "2026/12/13 10:00:00";
  s.running = true;
  s.databaseUp = true;
  s.lease = LeaseState::Active;
  s.lastPass = "2026/12/13 09:59:55";
  s.passCount = 7000;
  s.orderDueTime = "10:00";
  // Fifty entries; the last field is true for i = 0, 9, 18, 27, 36 and 45.
  for (int i = 0; i < 50; ++i)
    s.activity.push_back({"2026/12/13 09:59:00", "資料轉入",
                          Fmt("成功轉入PO訂單,檔名:PO261213S%04d-1.txt", i), i % 9 == 0});
  return s;
}

void WriteOrders(BenchEnv& env, int round) {
  const DateTime today = GetClock().Now().DateOnly();
  const std::string day = FormatDate(today, "YYYY/MM/DD");
  for (int n = 0; n < kPassFiles; ++n) {
    const std::string store = Fmt("Q%02d", n % 50 + 1);
    // For example round 3, n = 7 gives store Q08 and PO030007SQ08-1.txt; the round in the name
    // keeps each round's files apart from every earlier round's.
    const std::string orderNo = Fmt("%02d%04dS%s-1", round, n, store.c_str());
    std::vector<OrderItem> items;
    for (int i = 0; i < 5; ++i)
      items.push_back({2, "喜餅", Fmt("W%03d", i + 1), Fmt("喜餅%d", i + 1), 35, 1 + i});
    WriteCp950Lines(env.inDir + "/PO" + orderNo + ".txt",
                    OrderFileLines(orderNo, store, day, day, day + " 10:00:00", items));
  }
}

// One pass over kPassFiles new order files, in seconds; with `reader`, a
// thread fetches "/" every 100 ms meanwhile (how many times in `fetches`).
double TimedPass(BenchEnv& env, int round, int port, bool reader, int& fetches) {
  WriteOrders(env, round);
  // Atomics, because the reader thread polls done and bumps count while this thread writes and
  // reads them.
  std::atomic<bool> done = false;
  std::atomic<int> count = 0;
  std::thread browser;
  if (reader)
    browser = std::thread([&] {
      httplib::Client client("127.0.0.1", port);
      while (!done) {
        // Only answers with status 200 are counted as fetches.
        if (auto res = client.Get("/"); res && res->status == 200) ++count;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  const auto t0 = std::chrono::steady_clock::now();
  RunReceivePass(env.state, env.hq, env.activity);
  const double seconds = SecondsSince(t0);
  // The clock stops before done is set, so the reader's last sleep of up to 100 ms and the join
  // stay out of the time.
  done = true;
  if (browser.joinable()) browser.join();
  fetches += count;
  // Each pass must take in every file, so both kinds of pass do the same work.
  if (CountFiles(env.inDir) != 0) Fail("files left after the pass; see " + env.dir);
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const DateTime today = GetClock().Now().DateOnly();
  {
    const BoardRead board = MadeUpBoard(today);
    const StatusSnapshot status = MadeUpStatus();
    size_t pageBytes = 0, jsonBytes = 0;
    const Timing page = Time([&] { pageBytes = StatusPageHtml(status, board, 5).size(); });
    const Timing json = Time([&] { jsonBytes = BoardJson(board).size(); });
    Row(Fmt("Status page \"/\" rendered for %d stores (StatusPageHtml), min / median / max of %d",
            kStores, kRuns),
        Shown(page), Fmt("%.0f pages/s", 1000 / page.median), Fmt("%zu KB", pageBytes / 1024));
    Row(Fmt("\"/api/board\" rendered for %d stores (BoardJson), min / median / max of %d", kStores,
            kRuns),
        Shown(json), Fmt("%.0f/s", 1000 / json.median), Fmt("%zu KB", jsonBytes / 1024));
  }

  BenchEnv env;
  env.Connect();
  // Clearing first lets a run interrupted before its cleanup start over; the patterns match Z with
  // four characters and Q with two.
  env.Exec("DELETE FROM Store WHERE StoreID LIKE 'Z____' OR StoreID LIKE 'Q__'");
  env.Exec(
      "INSERT INTO Store (StoreID, StoreName, CompNo) SELECT 'Z' || lpad(i::text, 4, '0'), "
      "'門市' || i, '' FROM generate_series(1, " +
      std::to_string(kStores - 50) + ") AS s(i)");
  env.Exec(
      "INSERT INTO Store (StoreID, StoreName, CompNo) SELECT 'Q' || lpad(i::text, 2, '0'), "
      "'門市Q' || i, '' FROM generate_series(1, 50) AS s(i)");
  const long stores = env.QueryLong("SELECT count(*) FROM Store");

  StatusSnapshots snapshots;
  StatusPublisher publisher(env.activity, snapshots);
  // A snapshot is published before the server starts, so "/" has a state to show from the first
  // request.
  publisher.Publish(env.state);
  StatusServer server(snapshots);
  Settings listen = env.state.settings;
  listen.StatusAddress = "127.0.0.1";
  // A free loopback port, so the benchmark does not depend on the configured one.
  listen.StatusPort = std::to_string(test::FreeLoopbackPort());
  if (const StatusListen l = server.Start(listen); !l.listening)
    Fail("the status server does not listen: " + l.warning);
  const int port = std::stoi(listen.StatusPort);
  {
    httplib::Client client("127.0.0.1", port);
    const std::string yesterday = FormatDate(today.AddDays(-1), "YYYY/MM/DD");
    auto get = [&](const std::string& path) {
      auto res = client.Get(path.c_str());
      if (!res || res->status != 200) Fail("GET " + path + " failed");
    };
    const Timing page = Time([&] { get("/"); });
    // Yesterday's day is requested because, as the row's label states, only today's board is kept
    // and other days are read from the server each time.
    const Timing board = Time([&] { get("/api/board?day=" + yesterday); });
    Row(Fmt("GET \"/\" through the status server, %ld stores (today's board kept for 1 s), "
            "min / median / max of %d",
            stores, kRuns),
        Shown(page), Fmt("%.0f pages/s", 1000 / page.median), "");
    Row(Fmt("GET \"/api/board?day=yesterday\", %ld stores, the board read from the server each "
            "time, min / median / max of %d",
            stores, kRuns),
        Shown(board), Fmt("%.0f/s", 1000 / board.median), "");
  }

  // Taken in turn, so that the server's and the machine's drift falls on both.
  std::vector<double> alone, read;
  // unused takes the zero fetches of the passes without a reader, keeping them out of the count
  // shown.
  int fetches = 0, unused = 0;
  for (int round = 0; round < 2 * kPassRounds; ++round) {
    if (round % 2 == 0)
      alone.push_back(TimedPass(env, round, port, false, unused));
    else
      read.push_back(TimedPass(env, round, port, true, fetches));
  }
  // Medians of seven each.
  const double a = Median(alone), r = Median(read);
  Row(Fmt("Pass over %d order files with \"/\" fetched every 100 ms (%d fetches) vs nobody "
          "reading, median of %d each",
          kPassFiles, fetches, kPassRounds),
      Fmt("%.2f s vs %.2f s", r, a), Fmt("%.0f files/s read", kPassFiles / r),
      Fmt("%.3f x the pass without readers", r / a));

  // The server is stopped before the rows of the Q stores are removed from PO_I, PO_H and
  // PRODPLAN, and the made-up stores last.
  server.Stop();
  env.Exec("DELETE FROM PO_I WHERE StoreID LIKE 'Q__'");
  env.Exec("DELETE FROM PO_H WHERE StoreID LIKE 'Q__'");
  env.Exec("DELETE FROM PRODPLAN WHERE StoreID LIKE 'Q__'");
  env.Exec("DELETE FROM Store WHERE StoreID LIKE 'Z____' OR StoreID LIKE 'Q__'");
  return 0;
}
