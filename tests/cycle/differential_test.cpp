// The ways an import saves round trips (statements sent together, BEGIN
// and savepoints riding along, COPY, look-ups asked ahead or kept) must not
// change what a pass stores and reports. A generated day of store files
// goes through a whole pass twice from the same starting state: once as
// built and once on the plain road (db/plain_road.h), and everything the
// pass leaves behind is compared: the rows of every table it writes, at
// headquarters and in the store's database, the application log, the
// trace and error logs, and where every file ended.
//
// The seeds below run in every test run; scripts/differential.sh runs many
// more (TOVRAK_DIFF_SEEDS, TOVRAK_DIFF_LINES).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "base/global_settings.h"
#include "base/text.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "db/plain_road.h"
#include "loaders/loader_test_env.h"
#include "orders/orders_test_env.h"
#include "service/receive_pass.h"
#include "support/generated_day.h"

namespace tovrak {
namespace {

namespace fs = std::filesystem;

// Seeds from TOVRAK_DIFF_SEEDS ("1,2,3" or "100-199"), else the fixed set.
std::vector<unsigned> Seeds() {
  const char* env = std::getenv("TOVRAK_DIFF_SEEDS");
  if (!env || !*env) return {1, 2, 3, 4, 5, 6};
  std::vector<unsigned> out;
  std::stringstream in(env);
  for (std::string part; std::getline(in, part, ',');) {
    const size_t dash = part.find('-');
    const unsigned from = static_cast<unsigned>(std::stoul(part.substr(0, dash)));
    const unsigned to =
        dash == std::string::npos ? from : static_cast<unsigned>(std::stoul(part.substr(dash + 1)));
    for (unsigned s = from; s <= to; ++s) out.push_back(s);
  }
  return out;
}

size_t LongLines() {
  const char* env = std::getenv("TOVRAK_DIFF_LINES");
  return env && *env ? std::stoul(env) : 2500;
}

// The tables a pass writes, with the columns that tell their rows apart.
// Row numbers and the server's time stamps are left out.
const std::vector<std::pair<std::string, std::string>> kTables = {
    {"PO_H", "OrderNo"},
    {"PO_I", "OrderNo,ListNo"},
    {"PRODPLAN", "OrderNo,StoreID,BatchID"},
    {"OCHECK", "storeid,opdate"},
    {"VCARDLOG", "TxnDept,TxnDate"},
    {"MATORDER", "storeid,opdate"},
    {"M_SLIP", "storeid,opdate"},
    {"Cust", "CustNo"}};
const std::set<std::string> kLeftOut = {"RNO", "FILEDATE", "UPDDATE"};

// What a pass left behind. Keyed parts compare as sets of rows per key;
// listed parts compare in order.
struct Outcome {
  std::map<std::string, std::map<std::string, std::multiset<std::string>>> tables;
  std::map<std::string, std::vector<std::string>> lists;
};

// Every difference between the two outcomes, readably; "" when none.
std::string Differences(const Outcome& built, const Outcome& plain) {
  std::ostringstream out;
  auto rows = [&](const char* side, const std::multiset<std::string>& r) {
    out << "  " << side;
    if (r.empty()) out << " (no row)\n";
    bool first = true;
    for (const std::string& row : r) {
      out << (first ? " " : "            ") << row << "\n";
      first = false;
    }
  };
  for (const auto& [table, byKey] : built.tables) {
    const auto& other = plain.tables.at(table);
    std::set<std::string> keys;
    for (const auto& [k, r] : byKey) keys.insert(k);
    for (const auto& [k, r] : other) keys.insert(k);
    for (const std::string& k : keys) {
      static const std::multiset<std::string> none;
      const auto a = byKey.find(k);
      const auto b = other.find(k);
      const auto& ra = a == byKey.end() ? none : a->second;
      const auto& rb = b == other.end() ? none : b->second;
      if (ra == rb) continue;
      out << table << ", key " << k << ":\n";
      rows("as built:", ra);
      rows("plain:   ", rb);
    }
  }
  for (const auto& [name, a] : built.lists) {
    const auto& b = plain.lists.at(name);
    if (a == b) continue;
    // The differing middle, after the lines both share at the start and the end.
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail + head < a.size() && tail + head < b.size() &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
      ++tail;
    out << name << ", from line " << head + 1 << ":\n";
    auto middle = [&](const char* side, const std::vector<std::string>& v) {
      out << "  " << side << "\n";
      const size_t end = v.size() - tail;
      for (size_t i = head; i < end && i < head + 20; ++i) out << "    " << v[i] << "\n";
      if (end > head + 20) out << "    ... " << end - head - 20 << " more\n";
    };
    middle("as built:", a);
    middle("plain:", b);
  }
  return out.str();
}

class DifferentialTest : public test::LoaderTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    std::string sql;
    for (const char* t : {"PO_H", "PO_I", "PRODPLAN", "ProdFSet"})
      sql += "CREATE TABLE " + schema + "." + t + " (LIKE public." + t + " INCLUDING ALL);";
    Exec(sql);
    store = test::UniqueStoreID();
    storeDb = std::make_unique<test::StoreDatabase>(hq, store);
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      before.insert(entry.path().string());
  }
  void TearDown() override {
    SetPlainRoad(false);
    storeDb.reset();
    LoaderTest::TearDown();
  }

  // The state every run starts from: the known orders, the factory
  // settings, earlier rows of the store's days, the day's files, no logs.
  void Reset(const test::GeneratedDay& day) {
    std::string sql =
        "TRUNCATE PO_H, PO_I, PRODPLAN, ProdFSet, OCHECK, MATORDER, M_SLIP, "
        "VCARDLOG, xxAPLOG, Cust;";
    for (const test::GeneratedItem& item : test::GeneratedItems())
      sql += "INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID) VALUES (" +
             QuotStr(store) + "," + QuotStr(item.name) + "," + std::to_string(item.typeNo) + "," +
             QuotStr(item.factory) + ");";
    for (const auto& [orderNo, status] : day.knownOrders)
      sql += "INSERT INTO PO_H (OrderNo, OrderType, StoreID, ShipDate, Status) VALUES (" +
             QuotStr(orderNo) + ",'1'," + QuotStr(store) + ",'2024/02/02'," + QuotStr(status) +
             ");INSERT INTO PO_I (OrderNo, ListNo, ItemName, Qty) VALUES (" + QuotStr(orderNo) +
             ",1,'舊品項',9);";
    for (const char* date : {"2024/01/29", "2024/01/30", "2024/01/31"}) {
      const std::string key = QuotStr(store) + ",'" + date + "'";
      sql += "INSERT INTO OCHECK (storeid, opdate, CheckNo, Amt) VALUES (" + key + ",'OLD',1);";
      sql += "INSERT INTO MATORDER (storeid, opdate, MatCode) VALUES (" + key + ",'OLD');";
      sql += "INSERT INTO VCARDLOG (TxnDept, TxnDate, CardNo) VALUES (" + key + ",'OLD');";
    }
    sql += "INSERT INTO OCHECK (storeid, opdate, CheckNo) VALUES ('OTHER','2024/01/30','KEEP');";
    Exec(sql);
    auto storeConn = storeDb->Open();
    test::Exec(*storeConn, "DROP TABLE IF EXISTS PO_H; DROP TABLE IF EXISTS PO_I");
    // No store connection kept from the run before (its tables are gone).
    state.storeConnections.reset();

    std::vector<fs::path> added;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      if (!before.count(entry.path().string())) added.push_back(entry.path());
    for (const fs::path& p : added) fs::remove_all(p);
    fs::remove(GlobalSettings.LogFile);
    fs::remove(GlobalSettings.ErrFile);
    for (const test::GeneratedFile& f : day.files) test::WriteGeneratedFile(incoming, f);
    model.cmdClear_Click();
  }

  Outcome Run(const test::GeneratedDay& day, bool plain) {
    Reset(day);
    SetPlainRoad(plain);
    RunReceivePass(state, hq, activity);
    SetPlainRoad(false);
    Outcome o;
    for (const auto& [table, key] : kTables)
      o.tables["HQ " + table] = TableRows(*hq.get(), table, key);
    auto storeConn = storeDb->Open();
    for (const char* table : {"PO_H", "PO_I"}) {
      const bool exists =
          !test::Query(*storeConn, "select to_regclass('" + std::string(table) + "')")
               .at(0)
               .at(0)
               .starts_with("<null>");
      o.tables["store " + std::string(table)] =
          exists ? TableRows(*storeConn, table,
                             table == std::string("PO_H") ? "OrderNo" : "OrderNo,ListNo")
                 : std::map<std::string, std::multiset<std::string>>{{"(no table)", {}}};
    }
    for (const auto& row : test::Query(*hq.get(),
                                       "select UserID, LoginWS, ProgID, ActionID, LogMsg, Remark "
                                       "from xxAPLOG order by RNo")) {
      std::string line;
      for (const std::string& v : row) line += (line.empty() ? "" : " | ") + v;
      o.lists["xxAPLOG"].push_back(line);
    }
    o.lists["trace log"] = Lines(TraceLog());
    o.lists["error log"] = Lines(ErrLog());
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      const std::string path = entry.path().string();
      if (path == GlobalSettings.LogFile || path == GlobalSettings.ErrFile) continue;
      if (before.count(path) && entry.is_directory()) continue;
      std::string where = fs::relative(entry.path(), dir.path()).string();
      if (entry.is_regular_file()) where += " (" + std::to_string(entry.file_size()) + " bytes)";
      o.lists["files"].push_back(where);
    }
    std::sort(o.lists["files"].begin(), o.lists["files"].end());
    return o;
  }

  // The rows of `table` grouped by `key`, each as "column=[value]" pairs.
  static std::map<std::string, std::multiset<std::string>> TableRows(Connection& conn,
                                                                     const std::string& table,
                                                                     const std::string& key) {
    std::map<std::string, std::multiset<std::string>> out;
    Recordset rs = conn.Execute("select * from " + table);
    std::vector<std::string> keys;
    std::stringstream in(key);
    for (std::string k; std::getline(in, k, ',');) keys.push_back(UCase(k));
    for (; !rs.Eof(); rs.MoveNext()) {
      std::string k, row;
      for (int i = 0; i < rs.FieldCount(); ++i) {
        const std::string name = UCase(rs.FieldAt(i).name);
        const std::string value = rs.Value(i) ? "[" + *rs.Value(i) + "]" : "NULL";
        if (std::find(keys.begin(), keys.end(), name) != keys.end())
          k += (k.empty() ? "" : "|") + value;
        if (kLeftOut.count(name)) continue;
        row += (row.empty() ? "" : ", ") + rs.FieldAt(i).name + "=" + value;
      }
      out[k].insert(row);
    }
    return out;
  }

  // The lines of a log without their time stamps.
  static std::vector<std::string> Lines(const std::string& text) {
    static const std::regex stamp(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d => |\*\*記錄時間 - \d\d/\d\d/\d\d, \d\d:\d\d:\d\d )");
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(std::regex_replace(line, stamp, ""));
    }
    return out;
  }

  std::string store;
  std::unique_ptr<test::StoreDatabase> storeDb;
  std::set<std::string> before;  // the program directory's entries before any run
};

TEST_P(DifferentialTest, PlainRoadStoresAndReportsTheSame) {
  const unsigned seed = GetParam();
  const test::GeneratedDay day = test::GenerateDay(seed, store, LongLines());
  const Outcome built = Run(day, false);
  const Outcome plain = Run(day, true);
  const std::string diff = Differences(built, plain);
  if (!diff.empty())
    ADD_FAILURE() << "seed " << seed << " (store " << store << "), as built against plain:\n"
                  << diff;
  // The day did reach the tables: the comparison is not one of two empty passes.
  EXPECT_FALSE(built.lists.at("xxAPLOG").empty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, DifferentialTest, ::testing::ValuesIn(Seeds()));

}  // namespace
}  // namespace tovrak
