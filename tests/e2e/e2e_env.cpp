/*
 * Opens connections to the test PostgreSQL server, reads one value out of a query, and derives
 * days and short names unique to the test process. It also runs the demo file script and builds
 * the lines of order and daily files through FillTemplate and the fixture templates. Uniqueness
 * rests on the process id, mixed with a salt in UniqueDay and a static counter in ShortUnique. A
 * database that does not open or a script that does not start is recorded with ADD_FAILURE instead
 * of thrown, so the test goes on with an unopened connection or empty output.
 */
#include "e2e_env.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "db/db_test_env.h"
#include "support/store_files.h"

namespace tovrak::test {

// An empty port means the test server's port; an open failure is recorded without stopping the
// test, and the unopened connection is still returned.
std::unique_ptr<Connection> OpenDatabase(const std::string& db, const std::string& port) {
  auto conn = std::make_unique<Connection>();
  conn->SetConnectionString("DRIVER={PostgreSQL Unicode};DATABASE=" + db +
                            ";SERVER=127.0.0.1;PORT=" + (port.empty() ? TestPgPort() : port) +
                            ";UID=KBHX;PWD=6039;");
  try {
    conn->Open();
  } catch (const Error& e) {
    ADD_FAILURE() << "cannot open " << db << ": " << e.what();
  }
  return conn;
}

std::string Scalar(Connection& conn, const std::string& sql) {
  Recordset rs = conn.Execute(sql);
  if (rs.Eof()) return "<none>";
  return rs.Value(0).value_or("<null>");
}

long Count(Connection& conn, const std::string& sql) { return std::stol(Scalar(conn, sql)); }

Day UniqueDay(int salt, int offsetDays) {
  using namespace std::chrono;
  // 2071 to 2095: after every date the other tests use, and order
  // numbers (YYMMDD) that no other test builds.
  const int spread = static_cast<int>((::getpid() * 7L + salt * 131L) % 9000);
  const year_month_day d{sys_days{2071y / 1 / 1} + days{spread + offsetDays}};
  const int y = static_cast<int>(d.year());
  const unsigned m = static_cast<unsigned>(d.month()), dd = static_cast<unsigned>(d.day());
  char iso[16], slashed[16], digits[16], yymmdd[16];
  std::snprintf(iso, sizeof iso, "%04d-%02u-%02u", y, m, dd);
  std::snprintf(slashed, sizeof slashed, "%04d/%02u/%02u", y, m, dd);
  std::snprintf(digits, sizeof digits, "%04d%02u%02u", y, m, dd);
  std::snprintf(yymmdd, sizeof yymmdd, "%02d%02u%02u", y % 100, m, dd);
  return {iso, slashed, digits, yymmdd};
}

std::string RunDemoFiles(const std::string& args) {
  // The script path is single-quoted, but args are appended as given and split by the shell.
  const std::string cmd = "python3 '" TOVRAK_SOURCE_DIR "/scripts/demo_files.py' " + args;
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // A non-zero exit status fails the test, yet the output read so far is still returned.
    EXPECT_EQ(::pclose(p), 0) << cmd;
  } else {
    ADD_FAILURE() << "cannot run " << cmd;
  }
  return out;
}

std::string ShortUnique(const std::string& stem) {
  static int counter = 0;
  // Pid and counter join without a separator: pid 12345 on the first call gives stem + "123451";
  // the static counter keeps later calls apart within the process.
  return stem + std::to_string(::getpid() % 100000) + std::to_string(++counter);
}

std::vector<std::string> OrderLines(const std::string& orderNo, const std::string& storeID,
                                    const std::vector<std::string>& items) {
  // OrderType 2: a headquarters order, which needs no delivery plan.
  TemplateRows rows = {{"ITEM", items}};
  for (size_t i = 1; i <= items.size(); ++i) {
    rows["LISTNO"].push_back(std::to_string(i));
    rows["QTY"].push_back(std::to_string(i));
  }
  return FillTemplate("hq_order.txt", {{"ORDERNO", orderNo}, {"STORE", storeID}}, rows);
}

std::string DropDailyFile(const std::string& incoming, const std::string& storeID, const Day& day,
                          long rows) {
  const std::string name = "SE" + day.digits + "_" + storeID + ".txt";
  Spit(incoming + "/." + name, StoreFileBytes(DailyLines(storeID, day, rows, "S")));
  std::filesystem::rename(incoming + "/." + name, incoming + "/" + name);
  return name;
}

long ImportLogRows(Connection& hq, const std::string& fileName) {
  // The name follows a leading % in the LIKE pattern, so it matches messages ending with it; any _
  // in it matches any one character.
  return Count(hq, "SELECT count(*) FROM xxAPLOG WHERE ActionID = '資料轉入' AND LogMsg LIKE '%" +
                       fileName + "'");
}

std::vector<std::string> DailyLines(const std::string& storeID, const Day& day, long rows,
                                    const std::string& tag) {
  TemplateRows values;
  std::vector<std::string>& checks = values["CHECKNO"];
  std::vector<std::string>& amounts = values["AMT"];
  checks.reserve(rows);
  amounts.reserve(rows);
  for (long n = 1; n <= rows; ++n) {
    checks.push_back(tag + std::to_string(n));
    // Amounts stay between 100 and 999: row 1 gets 101, row 900 gets 100.
    amounts.push_back(std::to_string(100 + n % 900));
  }
  return FillTemplate("daily_checks.txt", {{"STORE", storeID}, {"DAY", day.slashed}}, values);
}

}  // namespace tovrak::test
