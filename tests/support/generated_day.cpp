/*
 * Builds one reproducible day of store files from a seed. GenerateDay draws the number of orders
 * and, for each order, its number, ship date, type and item count. It writes an order file or a
 * delete-only file, sometimes records the order as already known and sometimes adds a pick-up
 * file, then appends one to three daily data files. Every random choice comes from the single Dice
 * in call order, so changing the number or order of draws changes every later file for the same
 * seed. Lines stay UTF-8 with "<udc>" markers until WriteGeneratedFile converts them to bytes and
 * replaces the markers.
 */
#include "support/generated_day.h"

#include <cctype>
#include <cstdio>
#include <random>

#include "support/store_files.h"
#include "support/test_env.h"

namespace tovrak::test {

namespace {

// Column lines of the header and item sections; every generated row lists its values in these
// orders.
const char kOrderHeader[] = "OrderNo,OrderType,StoreID,ShipDate,ShipTerm,Status,CustName,FileDate";
const char kOrderItems[] = "OrderNo,ListNo,TypeNo,ItemName,Qty,Remark,ShipDate,StoreID,FileDate";
// One file stamp, quoted as text, ends every order row.
const char kStamp[] = "'2024/01/31 10:00:00'";

// Item names as the stores write them: blanks around a name the factory
// settings know, an apostrophe, a name unknown.
const std::vector<std::string> kWrittenNames = {
    "鮮奶油蛋糕", "A1", "A1 ", " A1", "B2", "B2  ", "芋頭酥", "芋頭酥 ", "O''Neil派", "無設定"};

// The user-defined characters "<udc>" stands for, from each of their ranges.
const std::vector<std::string> kUdcBytes = {"\x81\x40", "\x8d\xfe", "\x8e\x40",
                                            "\xa0\xfe", "\xfa\x40", "\xfe\xfe"};

// Wraps one mt19937 so that every draw follows from the seed. Pick(n) gives 0 to n-1, and returns
// 0 for n = 0 without drawing. Chance(p) is true for p of 100 outcomes. Of indexes a vector with
// Pick.
class Dice {
 public:
  explicit Dice(unsigned seed) : rng_(seed) {}
  size_t Pick(size_t n) { return n ? rng_() % n : 0; }
  bool Chance(unsigned percent) { return rng_() % 100 < percent; }
  template <typename T>
  const T& Of(const std::vector<T>& v) {
    return v[Pick(v.size())];
  }

 private:
  std::mt19937 rng_;  // the same sequence on every platform
};

// The last two digits of n, zero-padded: 7 gives "07", and 123 gives "23".
std::string Two(size_t n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02zu", n % 100);
  return buf;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A value the database refuses in place of a valid one: too long for
// its column, or no number where a number goes.
std::string RefusedText() { return Quoted(std::string(45, 'X')); }

struct OrderShape {
  std::string orderNo;
  std::string shipDate;  // "#2024/02/03#"
  std::string orderType;
  size_t items;
};

// Writes one items section: its marker, its column line, then o.items rows numbered from 1.
// refusedAt and udcAt default to o.items, an index the loop never reaches, so without the chance
// no row is altered.
void AddOrderItems(Dice& dice, const std::string& store, const OrderShape& o, bool refuse,
                   std::vector<std::string>& lines) {
  lines.push_back("TABLECSV_PO_I");
  lines.push_back(kOrderItems);
  const size_t refusedAt = refuse ? dice.Pick(o.items) : o.items;
  // A user-defined character, in one line of a few sections.
  const size_t udcAt = dice.Chance(15) ? dice.Pick(o.items) : o.items;
  for (size_t i = 0; i < o.items; ++i) {
    const std::string name = Quoted(dice.Of(kWrittenNames));
    std::string qty = std::to_string(dice.Chance(15) ? 0 : 1 + dice.Pick(4));
    std::string itemName = name;
    if (i == refusedAt)
      (dice.Chance(50) ? qty : itemName) = dice.Chance(50) ? "'x'" : RefusedText();
    // A udc row replaces the name even when this row was just refused through its name.
    if (i == udcAt) itemName = "'紅豆<udc>餅'";
    const std::string remark = dice.Chance(50) ? "" : "'O''Neil'";
    const std::string typeNo = std::to_string(1 + dice.Pick(2));
    lines.push_back(Quoted(o.orderNo) + "," + std::to_string(i + 1) + "," + typeNo + "," +
                    itemName + "," + qty + "," + remark + "," + o.shipDate + "," + Quoted(store) +
                    "," + kStamp);
  }
}

// An order file may have a stray line before the first section, its header section before or after
// the items, items split into two sections, and an extra section for a table that is not there.
GeneratedFile OrderFile(Dice& dice, const std::string& store, const OrderShape& o,
                        const std::string& fileName) {
  std::vector<std::string> lines;
  if (dice.Chance(20)) lines.push_back("此行在第一段之前");
  const std::string header = Quoted(o.orderNo) + "," + Quoted(o.orderType) + "," + Quoted(store) +
                             "," + o.shipDate + ",'2'," +
                             (dice.Chance(20) ? "'已出貨'" : "'新訂單'") + "," +
                             (dice.Chance(8) ? "'王<udc>明'" : "'王小明'") + "," + kStamp;
  auto headerSection = [&] {
    lines.push_back("TABLECSV_PO_H");
    lines.push_back(kOrderHeader);
    lines.push_back(header);
  };
  const bool headerLast = dice.Chance(15);
  if (!headerLast) headerSection();
  const bool refuse = dice.Chance(25);
  // The items, in one section or two of the same table.
  if (o.items > 3 && dice.Chance(20)) {
    OrderShape first = o, second = o;
    // Example: 7 items split into 3 and 4, and only the second part can hold the refused row.
    first.items = o.items / 2;
    second.items = o.items - first.items;
    AddOrderItems(dice, store, first, false, lines);
    AddOrderItems(dice, store, second, refuse, lines);
  } else {
    AddOrderItems(dice, store, o, refuse, lines);
  }
  if (headerLast) headerSection();
  // A section for a table headquarters does not have, or named by a reserved word.
  if (dice.Chance(12)) {
    lines.push_back(dice.Chance(50) ? "TABLECSV_order" : "TABLECSV_PO_NOSUCH");
    lines.push_back("OrderNo,Desc");
    lines.push_back(Quoted(o.orderNo) + ",'x'");
  }
  return {fileName, lines};
}

// A data line of a daily table; a refused one has a text too long for its
// third column (the rows around it may go the bulk way).
std::string DailyRow(Dice& dice, const std::string& table, const std::string& store,
                     const std::string& date, size_t n, bool refused, bool udc) {
  // The amounts include a leading zero, a negative, an empty field and a quoted number.
  static const std::vector<std::string> amounts = {"100", "3.5", "007", "-1", "", "'12.25'", "0"};
  const std::string day = Quoted(store) + ",#" + date + "#,";
  auto third = [&](const char* stem) {
    return refused ? RefusedText() : "'" + std::string(stem) + std::to_string(n) + "'";
  };
  if (table == "VCARDLOG")
    return day + third("V") + ",'1'," + dice.Of(amounts) + "," + dice.Of(amounts);
  if (table == "MATORDER") return day + third("M") + ",'麵粉'," + dice.Of(amounts) + ",'kg'";
  if (table == "M_SLIP")
    return day + third("S") + ",'M1'," + dice.Of(amounts) + "," + dice.Of(amounts);
  // OCHECK and the tables written like it.
  const std::string checkNo = !refused && dice.Chance(10) ? "007" : third("C");
  // The Chance draw happens only when udc is false, so a udc row consumes one draw fewer.
  const std::string user = udc ? "'王<udc>'" : dice.Chance(50) ? "'U1'" : "";
  return day + checkNo + ",'P1',#" + date + " 10:00:00#," + dice.Of(amounts) + ",'CASH'," + user;
}

// Columns by the normalized table name; any name that does not match gets the OCHECK columns.
std::string DailyColumns(const std::string& table) {
  if (table == "VCARDLOG") return "TxnDept,TxnDate,CardNo,TxnType,Amt,Points";
  if (table == "MATORDER") return "storeid,opdate,MatCode,MatName,Qty,Unit";
  if (table == "M_SLIP") return "storeid,opdate,SlipNo,MatCode,Qty,Amt";
  return "storeid,opdate,CheckNo,POSID,CheckTime,Amt,PayType,UserID";
}

// Writes one to five sections. longSection defaults to sections, which is never reached unless
// isLong is set; the long section always uses headers[0] with longLines rows. n numbers the rows
// across all sections.
GeneratedFile DailyFile(Dice& dice, const std::string& store, const std::string& date,
                        size_t longLines, bool isLong) {
  std::vector<std::string> lines;
  if (dice.Chance(30)) lines.push_back("FILEDATE_" + date + " 06:00:00");
  // Headers as written: the daily tables, one in another case, one with
  // blanks after its name, MatOrder (filled, unlike MATORDER), tables missing.
  static const std::vector<std::string> headers = {"OCHECK", "VCARDLOG", "MATORDER", "M_SLIP",
                                                   "Ocheck", "OCHECK  ", "MatOrder", "NOSUCH",
                                                   "order",  "user",     "vcardlog"};
  const size_t sections = 1 + dice.Pick(5);
  const bool refuse = dice.Chance(25);
  const size_t refusedSection = dice.Pick(sections);
  const size_t longSection = isLong ? dice.Pick(sections) : sections;
  size_t n = 0;
  for (size_t s = 0; s < sections; ++s) {
    const std::string& header = s == longSection ? headers[0] : dice.Of(headers);
    // Rows and columns use the header upper-cased with trailing blanks removed, so "Ocheck" and
    // "OCHECK  " get the OCHECK layout while the marker line keeps the header as written.
    std::string table = header;
    for (char& c : table) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    while (!table.empty() && table.back() == ' ') table.pop_back();
    lines.push_back("TABLECSV_" + header);
    lines.push_back(DailyColumns(table));
    const size_t rows = s == longSection ? longLines : 1 + dice.Pick(40);
    const size_t refusedAt = refuse && s == refusedSection ? dice.Pick(rows) : rows;
    const size_t udcAt = dice.Chance(10) ? dice.Pick(rows) : rows;
    for (size_t r = 0; r < rows; ++r) {
      const bool refused = r == refusedAt;
      std::string row =
          DailyRow(dice, table, store, date, ++n, refused && dice.Chance(70), r == udcAt);
      // 70 in 100 refused rows carry the long text; the others lack it and get one extra value
      // instead.
      if (refused && row.find(RefusedText()) == std::string::npos)
        row += ",'x'";  // one value too many
      lines.push_back(row);
    }
  }
  std::string digits = date;
  std::erase(digits, '/');
  // Example: date 2024/01/29 for store 001 gives SE20240129_001.txt.
  return {"SE" + digits + "_" + store + ".txt", lines};
}

}  // namespace

const std::vector<GeneratedItem>& GeneratedItems() {
  // Names are held without surrounding blanks and with a single apostrophe, while the files double
  // the apostrophe inside quotes; the name 無設定 is left out, so it stays unknown.
  static const std::vector<GeneratedItem> items = {
      {"鮮奶油蛋糕", 1, "F1"}, {"鮮奶油蛋糕", 2, "F2"}, {"A1", 1, "F2"},     {"A1", 2, "F0"},
      {"B2", 1, "F1"},         {"B2", 2, "F1"},         {"芋頭酥", 1, "F0"}, {"O'Neil派", 2, "F3"}};
  return items;
}

GeneratedDay GenerateDay(unsigned seed, const std::string& store, size_t longLines) {
  Dice dice(seed);
  GeneratedDay day;
  // Three to six orders, one of which gets longLines items.
  const size_t orders = 3 + dice.Pick(4);
  const size_t longOrder = dice.Pick(orders);
  for (size_t k = 0; k < orders; ++k) {
    OrderShape o;
    const bool storeOrder = !dice.Chance(20);
    const std::string batch = dice.Chance(5) ? "X" : std::to_string(1 + dice.Pick(3));
    // Example: store 001 with k 0 and batch 2 gives 240110S001-2; an order that is not a store
    // order, with seed 5 and k 1, gives 705010.
    o.orderNo = storeOrder ? "2401" + Two(10 + k) + "S" + store + "-" + batch
                           : "7" + Two(seed) + Two(k) + "0";
    // A ship date that has come already refuses the plan.
    o.shipDate =
        dice.Chance(10) ? "#2024/01/31#" : "#2024/02/0" + std::to_string(1 + dice.Pick(3)) + "#";
    o.orderType = dice.Chance(10) ? "2" : "1";
    o.items = k == longOrder ? longLines : 1 + dice.Pick(12);
    // Orders that are not store orders get _store in the file name; pick-up files follow the same
    // naming with PT.
    const std::string fileName = "PO" + o.orderNo + (storeOrder ? "" : "_" + store) + ".txt";
    // About 8 in 100 orders produce only a TABLECSV_DELETE line instead of an order file.
    if (dice.Chance(8)) {
      day.files.push_back({fileName, {"TABLECSV_DELETE"}});
    } else {
      day.files.push_back(OrderFile(dice, store, o, fileName));
    }
    if (dice.Chance(25))
      day.knownOrders.emplace_back(o.orderNo, dice.Chance(50) ? "已出貨" : "新訂單");
    if (dice.Chance(20))
      day.files.push_back({"PT" + o.orderNo + (storeOrder ? "" : "_" + store) + ".txt", {"取貨"}});
  }
  // One to three daily files dated from 2024/01/29 onward, one of them long.
  const size_t days = 1 + dice.Pick(3);
  const size_t longDay = dice.Pick(days);
  for (size_t d = 0; d < days; ++d)
    day.files.push_back(
        DailyFile(dice, store, "2024/01/" + std::to_string(29 + d), longLines, d == longDay));
  return day;
}

void WriteGeneratedFile(const std::string& dir, const GeneratedFile& file) {
  // Markers are replaced after conversion, each search starting from the front, cycling through
  // kUdcBytes so that the seventh marker reuses the first entry.
  std::string bytes = StoreFileBytes(file.lines);  // "<udc>" is ASCII: still there as written
  size_t next = 0;
  for (size_t at; (at = bytes.find("<udc>")) != std::string::npos;)
    bytes.replace(at, 5, kUdcBytes[next++ % kUdcBytes.size()]);
  Spit(dir + "/" + file.name, bytes);
}

}  // namespace tovrak::test
