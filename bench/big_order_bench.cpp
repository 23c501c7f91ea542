// One store order of 1,000, 10,000 and 100,000 items, each item with a
// factory of its own, imported with its delivery plan in one pass: the cost
// per item should not grow with the size of the order. The same orders are
// then run without the plan's item index, which the plan on PostgreSQL no
// longer reads item by item.
//
// Sets up on the benchmark server: database ZL01, Store row L01 and the
// item-to-factory settings of 100,000 items; removes them at the end.
#include <chrono>
#include <string>
#include <vector>

#include "base/date_format.h"
#include "bench_env.h"
#include "order_file.h"
#include "service/receive_pass.h"

using namespace tovrak;
using namespace tovrak::bench;

namespace {

constexpr int kMaxItems = 100000;

void PrepareStore(BenchEnv& env) {
  if (env.QueryLong("SELECT count(*) FROM pg_database WHERE datname = 'ZL01'") > 0)
    env.Exec("DROP DATABASE \"ZL01\" WITH (FORCE)");
  env.Exec("CREATE DATABASE \"ZL01\"");
  env.Exec("DELETE FROM Store WHERE StoreID = 'L01'");
  env.Exec(
      "INSERT INTO Store (StoreID, StoreName, CompNo, FileDate) VALUES ('L01', '門市L01', 'ZL01', "
      "now())");
  env.Exec("DELETE FROM ProdFSet WHERE StoreID = 'L01'");
  env.Exec(
      Fmt("INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID, FileDate) SELECT "
          "'L01', '品項' || lpad(g::text, 6, '0'), 1, 'F1', now() FROM generate_series(1, %d) g",
          kMaxItems));
}

// One pass over one order of `items` items; the seconds it took.
double ImportOrderOf(BenchEnv& env, int items, int run) {
  const DateTime today = env.clock.Now().DateOnly();
  const std::string day = FormatDate(today, "YYYY/MM/DD");
  const std::string ship = FormatDate(today.AddDays(3), "YYYY/MM/DD");
  const std::string orderNo = Fmt("%06dSL01-%d", run, run % 9 + 1);
  std::vector<OrderItem> list;
  list.reserve(items);
  for (int i = 1; i <= items; ++i)
    list.push_back({1, "蛋糕", Fmt("C%06d", i), Fmt("品項%06d", i), 100, 1 + i % 3});
  WriteCp950Lines(env.inDir + "/PO" + orderNo + ".txt",
                  OrderFileLines(orderNo, "L01", day, ship, day + " 10:00:00", list));
  env.model.cmdClear_Click();
  const auto t0 = std::chrono::steady_clock::now();
  RunReceivePass(env.state, env.hq, env.activity);
  const double seconds = SecondsSince(t0);
  const std::string where = "WHERE OrderNo = '" + orderNo + "'";
  const long stored = env.QueryLong("SELECT count(*) FROM PO_I " + where);
  const long plan =
      env.QueryLong("SELECT count(*) FROM PRODPLAN WHERE StoreID = 'L01' AND BatchID = '" +
                    orderNo.substr(orderNo.size() - 1) + "' AND OrderDate = '" + ship + "'");
  if (CountFiles(env.inDir) != 0 || stored != items || plan != items)
    Fail(Fmt("big order %d incomplete: %ld items, %ld plan rows; see %s", items, stored, plan,
             env.dir.c_str()));
  return seconds;
}

}  // namespace

int main() {
  BenchEnv env;
  env.Connect();
  PrepareStore(env);
  int run = 0;
  double perItem1000 = 0;
  for (const int items : {1000, 10000, kMaxItems}) {
    const double s = ImportOrderOf(env, items, ++run);
    const double perItem = s / items * 1e6;
    if (items == 1000) perItem1000 = perItem;
    Row(Fmt("Big order: one order of %d items, imported and planned (one pass)", items),
        Fmt("%.2f s", s), Fmt("%.0f us per item", perItem),
        items == kMaxItems
            ? Fmt("%.2f x the cost per item at 1000 (linear: 1); goal <= 15 s",
                  perItem / perItem1000)
            : Fmt("%.2f x the cost per item at 1000 (linear: 1)", perItem / perItem1000));
  }
  // Without the plan's item index: on PostgreSQL the plan no longer asks the
  // server per item, so the index no longer matters there (SQL Server's
  // plan still asks, and needs it).
  env.Exec("DROP INDEX PRODPLAN_Idx_PlanItem");
  env.Exec("CREATE INDEX PRODPLAN_Idx_Plan ON PRODPLAN (OrderDate, StoreID, BatchID)");
  for (const int items : {1000, 10000}) {
    const double s = ImportOrderOf(env, items, ++run);
    Row(Fmt("Big order: %d items without the index on the plan's item names (not read per item "
            "on PostgreSQL)",
            items),
        Fmt("%.2f s", s), Fmt("%.0f us per item", s / items * 1e6), "");
  }
  env.Exec("DROP INDEX PRODPLAN_Idx_Plan");
  env.Exec(
      "CREATE INDEX PRODPLAN_Idx_PlanItem ON PRODPLAN (OrderDate, StoreID, BatchID, ItemName)");
  for (const char* table : {"PO_I", "PO_H", "PRODPLAN", "ProdFSet", "Store"})
    env.Exec(std::string("DELETE FROM ") + table + " WHERE StoreID = 'L01'");
  env.Exec("DROP DATABASE \"ZL01\" WITH (FORCE)");
  return 0;
}
