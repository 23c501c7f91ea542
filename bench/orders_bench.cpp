// One pass of the receive cycle over 1,000 store-order files of ten items
// from 50 stores, each store with a database of its own, imported with
// their delivery plans by the program's own handlers; the 3-second wait of
// the size check is left out. Prints rows of the table of scripts/bench.sh.
//
// Sets up on the benchmark server: databases ZB01..ZB50, Store rows
// B01..B50, factory codes for half of the stores and the item-to-factory
// settings of every store and item ("F0" for every other item).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/date_format.h"
#include "bench_env.h"
#include "cycle/service_working.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "shell/receive_pass.h"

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

const char kPO_H[] =
    "SourceID,OrderType,OrderNo,OrderDate,AreaCode,CustName,VIPNo,Addr,TEL1,TEL2,UBNo,INVCustName,"
    "INVType,"
    "PayType,ShipDate,ShipTime,ShipCustName,ShipAddr,ShipTerm,ShipTEL1,ShipTEL2,Discount,MiscAmt,"
    "PayedAmt,Amt,"
    "INVMark,ClearMark,Status,Remark,POSID,UserID,UpdUserID,StoreID,FileDate,UpdDate";
const char kPO_I[] =
    "SourceID,OrderType,OrderNo,OrderDate,AreaCode,ShipDate,ShipTime,PayType,ListNo,TypeNo,"
    "TypeName,ItemName,"
    "Price,PriceType,PriceCap,Qty,Amt,KPType,ItemType,ItemCode,DelMark,Remark,POSID,UserID,"
    "UpdUserID,StoreID,"
    "FileDate,UpdDate";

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
  std::vector<std::string> items;
  long amt = 0;
  for (int i = 0; i < kItems; ++i) {
    const Item& m = kMenu[(i + n) % kItems];
    const int qty = 1 + (i + seq) % 5;
    amt += m.price * qty;
    items.push_back(Fmt(
        "'POS','1','%s',#%s#,'N',#%s#,'1400','現金',%d,%d,'%s','%s',%d,'1','單價',%d,%d,'K1','1',"
        "'%s',,'','POS01','U01',,'%s','%s',",
        orderNo.c_str(), day.c_str(), ship.c_str(), i + 1, m.typeNo, m.typeName, m.name, m.price,
        qty, m.price * qty, m.code, store.c_str(), stamp.c_str()));
  }
  std::vector<std::string> lines = {
      "TABLECSV_PO_H", kPO_H,
      Fmt("'POS','1','%s',#%s#,'N','陳大文','','新竹市東區光復路12號','0912345678',,,,'2','現金',#%"
          "s#,'1400',"
          "'陳大文','新竹市東區光復路12號','2','0912345678',,'',0,%ld,%ld,,'N','新訂單','"
          "生日蛋糕請寫字','POS01',"
          "'U01',,'%s','%s',",
          orderNo.c_str(), day.c_str(), ship.c_str(), amt, amt, store.c_str(), stamp.c_str()),
      "TABLECSV_PO_I", kPO_I};
  lines.insert(lines.end(), items.begin(), items.end());
  WriteCp950Lines(inDir + "/PO" + orderNo + ".txt", lines);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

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
  std::vector<double> runs;
  for (int r = 0; r < kRuns; ++r) {
    const DateTime today = env.clock.Now().DateOnly();
    for (int n = 0; n < kFiles; ++n) WriteOrderFile(env.inDir, n, today);
    env.model.cmdClear_Click();
    const auto t0 = std::chrono::steady_clock::now();
    RunReceivePass(env.model, env.hq, env.activity);
    runs.push_back(SecondsSince(t0));
    Verify(env, 1);
  }
  const double pass = Median(runs), perFile = pass / kFiles;
  Row(Fmt("Orders: one pass over %d order files (%d stores, %d items each) with delivery plans, "
          "median of %d",
          kFiles, kStores, kItems, kRuns),
      Fmt("%.2f s (first run %.2f)", pass, runs[0]), Fmt("%.0f files/s", kFiles / pass),
      Fmt("%.2f x the goal of 100 files/s (%.1f ms per file, goal 10)", (kFiles / pass) / 100.0,
          perFile * 1000));
  // The benchmark's stores and factories leave the server as it was found.
  env.Exec("DELETE FROM xxCode WHERE CodeType = 'Factory' AND Code LIKE 'FB__'");
  for (const char* table : {"PO_I", "PO_H", "PRODPLAN", "ProdFSet", "Store"})
    env.Exec(std::string("DELETE FROM ") + table + " WHERE StoreID LIKE 'B__'");
  return 0;
}
