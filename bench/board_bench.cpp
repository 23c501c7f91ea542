// The store board's one statement over 5,000 stores and 30 days of
// application-log rows as the imports write them (orders, pick-ups, daily
// data with its status rows, delivery-plan notes, failures and their
// detail rows): min, median and max of the refresh (query and rows read)
// for today, the board that follows every pass, and for the oldest day.
// Prints rows of the table of scripts/bench.sh.
#include <algorithm>
#include <chrono>
#include <vector>

#include "base/clock.h"
#include "bench_env.h"
#include "board/store_board.h"
#include "db/dialect.h"

using namespace tovrak;
using namespace tovrak::bench;

namespace {

constexpr int kStores = 5000;
constexpr int kDays = 30;
constexpr int kRuns = 21;
constexpr double kGoalMs = 100;

// One statement per kind of row; `days` and `stores` are generate_series
// over the 30 days up to today and the store numbers. Rows are inserted in
// the order a pass writes them, so row numbers follow time within a kind.
void FillLog(BenchEnv& env) {
  const std::string over = " FROM generate_series((current_date - " + std::to_string(kDays - 1) +
                           ")::timestamp, current_date::timestamp, interval '1 day') AS days(d)"
                           " CROSS JOIN generate_series(1, " +
                           std::to_string(kStores) +
                           ") AS stores(i)"
                           " CROSS JOIN LATERAL (SELECT 'S' || lpad(i::text, 4, '0') AS id,"
                           " to_char(d, 'YYMMDD') AS yymmdd) AS n";
  const std::string cols =
      "INSERT INTO xxAPLOG (UserID, LoginWS, ProgID, ActionID, LogMsg, "
      "Remark, FileDate) SELECT ";
  const std::string at = "d + make_interval(secs => (i * 7) % 3600)";
  // Two orders, a pick-up, a plan note without remark.
  for (const char* hour : {"8", "13"})
    env.Exec(
        cols +
        "'op', 'HQ', 'Tovrak', '資料轉入', '成功轉入PO訂單檔名:PO' || yymmdd || 'S' || id || '-" +
        hour + ".txt', id, " + at + " + interval '" + hour + " hours'" + over);
  env.Exec(
      cols +
      "'op', 'HQ', 'Tovrak', '資料轉入', '成功轉入PT訂單取貨檔檔名:PT' || yymmdd || 'S' || id || "
      "'-1.txt', id, " +
      at + " + interval '10 hours'" + over);
  env.Exec(cols + "'op', 'HQ', 'Tovrak', '產生配送資料', '未設定工廠別:2-鳳梨酥', NULL, " + at +
           " + interval '8 hours'" + over);
  // The daily data of the day before, loaded in the morning: its two rows,
  // then the pass's row that names the file.
  env.Exec(cols +
           "'op', 'HQ', 'DD檔轉入', id, to_char(d - interval '1 day', 'YYYY/MM/DD'), NULL, " + at +
           " + interval '6 hours'" + over);
  env.Exec(cols +
           "id, 'HQ', to_char(d - interval '1 day', 'YYYY/MM/DD'), 'DD檔轉入', '轉入成功', 'OK', " +
           at + " + interval '6 hours 1 millisecond'" + over);
  env.Exec(cols +
           "'op', 'HQ', 'Tovrak', '資料轉入', '成功轉入SE資料檔檔名:/srv/FTPDir/StoreDD/SE' || "
           "to_char(d - interval '1 day', 'YYYYMMDD') || '_' || id || '.txt', id, " +
           at + " + interval '6 hours 2 milliseconds'" + over);
  // One store in fifty has an order refused: the importer's row, then the pass's.
  const std::string failing = over + " WHERE i % 50 = 0";
  env.Exec(cols +
           "'op', 'HQ', 'Tovrak', '轉入PO檔', '資料庫寫入失敗TableName = PO_I行數=7', 'PO' || "
           "yymmdd || 'S' || id || '-9.txt', " +
           at + " + interval '15 hours'" + failing);
  env.Exec(cols +
           "'op', 'HQ', 'Tovrak', '資料轉入', 'PO訂單轉入失敗 檔名:PO' || yymmdd || 'S' || id || "
           "'-9.txt', id, " +
           at + " + interval '15 hours 1 millisecond'" + failing);
  // As autovacuum leaves an insert-only table: hint bits set, statistics fresh.
  env.Exec("VACUUM ANALYZE xxAPLOG");
  env.Exec("VACUUM ANALYZE Store");
}

struct Timing {
  double min, median, max;
  size_t rows;
};

// min / median / max of `runs` calls of `once` (milliseconds), after a few
// unmeasured ones: the server has just taken a million rows.
template <typename F>
Timing Time(F once) {
  for (int warm = 0; warm < 3; ++warm) once();
  std::vector<double> ms;
  size_t rows = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    rows = once();
    ms.push_back(SecondsSince(t0) * 1000);
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2], ms.back(), rows};
}

Timing TimeBoard(BenchEnv& env, const DateTime& day) {
  return Time([&] { return LoadStoreBoard(*env.hq.get(), day).rows.size(); });
}

// The least any per-store summary of a day must do: count the day's
// "資料轉入" rows per remark (same index, same rows, no kinds, no joins).
Timing TimeBareCount(BenchEnv& env, const DateTime& day) {
  const SqlDialect& dialect = env.hq.get()->Dialect();
  const std::string sql =
      "SELECT Remark, count(*) FROM xxAPLOG WHERE ActionID = '資料轉入' AND FileDate >= " +
      QuotDate(day, dialect) + " AND FileDate < " + QuotDate(day.AddDays(1), dialect) +
      " GROUP BY Remark";
  return Time([&] {
    Recordset rs = env.hq.get()->Execute(sql);
    size_t n = 0;
    for (; !rs.Eof(); rs.MoveNext()) ++n;
    return n;
  });
}

void Report(const char* which, const Timing& t, const Timing& bare, long logRows) {
  if (t.rows != static_cast<size_t>(kStores)) Fail(Fmt("the board has %zu rows", t.rows));
  Row(Fmt("Store board of %s: %d stores, %ld log rows (30 days), min / median / max of %d", which,
          kStores, logRows, kRuns),
      Fmt("%.1f / %.1f / %.1f ms", t.min, t.median, t.max), Fmt("%.0f boards/s", 1000 / t.median),
      Fmt("%.2f x the goal of 100 ms; %.1f x a bare count of the day's rows per store (%.1f ms)",
          t.median / kGoalMs, t.median / bare.median, bare.median));
}

}  // namespace

int main() {
  BenchEnv env;
  env.Connect();
  // Tables of this run alone, with the schema's indexes.
  env.Exec(
      "DROP SCHEMA IF EXISTS board_bench CASCADE; CREATE SCHEMA board_bench;"
      "CREATE TABLE board_bench.Store (LIKE public.Store INCLUDING ALL);"
      "CREATE TABLE board_bench.xxAPLOG (LIKE public.xxAPLOG INCLUDING ALL);"
      "SET search_path = board_bench, public");
  env.Exec(
      "INSERT INTO Store (StoreID, StoreName, CompNo) SELECT 'S' || lpad(i::text, 4, '0'), "
      "'門市' || i, '' FROM generate_series(1, " +
      std::to_string(kStores) + ") AS s(i)");
  FillLog(env);
  const long logRows = env.QueryLong("SELECT count(*) FROM xxAPLOG");
  const DateTime today = GetClock().Now().DateOnly();
  const DateTime oldest = today.AddDays(-(kDays - 1));
  Report("today", TimeBoard(env, today), TimeBareCount(env, today), logRows);
  Report("the oldest day", TimeBoard(env, oldest), TimeBareCount(env, oldest), logRows);
  env.Exec("SET search_path = public; DROP SCHEMA board_bench CASCADE");
  return 0;
}
