// The real program imports a realistic day of store files: every kind the
// stores send, in CP950 with CR LF, dropped into the incoming directory of a
// program directory of its own, then checked where a user would look: the
// activity log, the databases, the moved files and the logs.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>

#include "base/cp950.h"
#include "db/db_test_env.h"
#include "e2e_env.h"
#include "orders_test_env.h"
#include "real_program.h"
#include "support/test_env.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;

// An hour of the day twelve hours away, so the daily transfer stays out of the run.
std::string FarPOTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:00", (local.tm_hour + 12) % 24);
  return text;
}

std::map<std::string, std::string> FilesOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = Slurp(e.path().string());
  return files;
}

// Both builds, each on a day of its own; the service without a window is
// started as its systemd unit starts it.
class EndToEndTest : public testing::TestWithParam<Build> {};

TEST_P(EndToEndTest, ADayOfStoreFilesIsImportedByTheRealProgram) {
  ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
  const bool headless = GetParam() == Build::Headless;
  const int salt = headless ? 3 : 1;
  const Day day = UniqueDay(salt), yesterday = UniqueDay(salt, -1), tomorrow = UniqueDay(salt, 1);
  TempDir root;
  const std::string app = root / "app", ftp = root / "FTPDir", incoming = root / "FTPDir/StoreDD";
  fs::create_directories(app);
  fs::create_directories(incoming);
  auto hq = OpenDatabase("ZHQ");
  auto zs001 = OpenDatabase("ZS001");
  auto zs012 = OpenDatabase("ZS012");

  // Yesterday's delivered orders, which the pick-up files name; the menu's
  // last date forgotten, so this day's menu file is newer.
  std::istringstream sql(RunDemoFiles("--sql " + day.iso));
  for (std::string line; std::getline(sql, line);) Exec(*hq, line);
  Exec(*hq, "DELETE FROM xxPARAM WHERE ParamID = 'LastFileDate'");
  RunDemoFiles("'" + incoming + "' " + day.iso);
  const auto sent = FilesOf(incoming);
  ASSERT_EQ(sent.size(), 11u);

  RealProgram program(app, "TovrakE2E", GetParam());
  program.WriteServiceIni(incoming, FarPOTime(), {{"FTPRoot", ftp}});
  if (headless)
    program.StartAsUnit(TOVRAK_SOURCE_DIR "/packaging/tovrak.service");
  else
    program.Start();

  const std::string po012 = "PO" + day.yymmdd + "S012-1.txt",
                    po001 = "PO" + day.yymmdd + "S001-2.txt",
                    po020 = "PO" + day.yymmdd + "S020-1.txt";
  const std::string pt012 = "PT" + yesterday.yymmdd + "S012-1.txt",
                    pt001 = "PT" + yesterday.yymmdd + "S001-1.txt";
  const std::string pc = "PC" + day.digits + ".txt";
  std::vector<std::string> expected = {"成功轉入PO訂單,檔名:" + po012,
                                       "成功轉入PO訂單,檔名:" + po001,
                                       "成功轉入PO訂單,檔名:" + po020,
                                       "成功轉入PT訂單取貨檔,檔名:" + pt012,
                                       "成功轉入PT訂單取貨檔,檔名:" + pt001,
                                       "更新Menu作業完成.",
                                       "客戶檔轉入成功",
                                       "將變價檔移至FTP下載目錄中,檔名" + ftp + "/Update/" + pc};
  for (const char* store : {"001", "012", "020"})
    expected.push_back("成功轉入SE資料檔,檔名:" + incoming + "/SE" + yesterday.digits + "_" +
                       store + ".txt");
  // 30 seconds until the service starts by itself, then one pass.
  ASSERT_TRUE(program.WaitForOutput(expected, 120)) << program.Output();
  // Stopped as the unit stops it: SIGTERM, within its TimeoutStopSec.
  EXPECT_EQ(program.Terminate(30), 0);
  EXPECT_EQ(program.Output().find("失敗"), std::string::npos) << program.Output();

  // The orders, at headquarters and in each store's own database.
  const std::string orders =
      "('" + day.yymmdd + "S012-1','" + day.yymmdd + "S001-2','" + day.yymmdd + "S020-1')";
  EXPECT_EQ(Query(*hq,
                  "SELECT OrderNo, StoreID, Status, Amt, (SELECT count(*) FROM PO_I i WHERE "
                  "i.OrderNo = h.OrderNo)"
                  " FROM PO_H h WHERE OrderNo IN " +
                      orders + " ORDER BY StoreID"),
            (Rows{{day.yymmdd + "S001-2", "001", "新訂單", "1880", "2"},
                  {day.yymmdd + "S012-1", "012", "新訂單", "1170", "2"},
                  {day.yymmdd + "S020-1", "020", "新訂單", "1020", "3"}}));
  EXPECT_EQ(Query(*zs012,
                  "SELECT OrderNo, (SELECT count(*) FROM PO_I i WHERE i.OrderNo = h.OrderNo)"
                  " FROM PO_H h WHERE OrderNo IN " +
                      orders),
            (Rows{{day.yymmdd + "S012-1", "2"}}));
  EXPECT_EQ(Query(*zs001,
                  "SELECT OrderNo, (SELECT count(*) FROM PO_I i WHERE i.OrderNo = h.OrderNo)"
                  " FROM PO_H h WHERE OrderNo IN " +
                      orders),
            (Rows{{day.yymmdd + "S001-2", "2"}}));
  // Pick-ups of yesterday's orders; the one without a notice keeps its status.
  EXPECT_EQ(Query(*hq, "SELECT StoreID, Status FROM PO_H WHERE OrderNo LIKE '" + yesterday.yymmdd +
                           "S%' ORDER BY StoreID"),
            (Rows{{"001", "已取貨"}, {"012", "已取貨"}, {"020", "已出貨"}}));
  // The delivery plan of tomorrow: only items with a factory.
  const std::string plan = "P" + tomorrow.yymmdd + "S1";
  EXPECT_EQ(Query(*hq,
                  "SELECT OrderNo, BatchID, StoreID, ItemName, FactoryID, Qty FROM PRODPLAN"
                  " WHERE OrderDate = '" +
                      tomorrow.iso + "' ORDER BY StoreID, FactoryID"),
            (Rows{{plan, "1", "012", "鮮奶油蛋糕", "F1", "1"},
                  {plan, "1", "020", "綠豆椪", "F1", "6"},
                  {plan, "1", "020", "鮮奶油蛋糕", "F3", "1"}}));

  // The daily data of yesterday, per store; MATORDER is emptied, never filled.
  for (const char* store : {"001", "012", "020"}) {
    SCOPED_TRACE(store);
    const std::string key =
        " WHERE storeid = '" + std::string(store) + "' AND opdate = '" + yesterday.iso + "'";
    EXPECT_EQ(Count(*hq, "SELECT count(DISTINCT CheckNo) FROM OCHECK" + key), 20);
    EXPECT_EQ(Count(*hq, "SELECT count(*) FROM OCHECK" + key), 20);
    EXPECT_EQ(Count(*hq, "SELECT count(*) FROM MATORDER" + key), 0);
    EXPECT_EQ(Count(*hq, "SELECT count(*) FROM VCARDLOG WHERE TxnDept = '" + std::string(store) +
                             "' AND TxnDate = '" + yesterday.iso + "'"),
              3);
    // The three application-log rows of a daily data file.
    EXPECT_EQ(
        Query(*hq, "SELECT ActionID, Remark FROM xxAPLOG WHERE ProgID = 'DD檔轉入' AND LogMsg = '" +
                       yesterday.slashed + "' AND ActionID = '" + store + "'"),
        (Rows{{store, "<null>"}}));
    EXPECT_EQ(
        Query(*hq, "SELECT LogMsg, Remark FROM xxAPLOG WHERE UserID = '" + std::string(store) +
                       "' AND ProgID = '" + yesterday.slashed + "' AND ActionID = 'DD檔轉入'"),
        (Rows{{"轉入成功", "OK"}}));
    const std::string se = "SE" + yesterday.digits + "_" + store + ".txt";
    EXPECT_EQ(Query(*hq,
                    "SELECT ProgID, LogMsg, Remark FROM xxAPLOG WHERE ActionID = '資料轉入' AND "
                    "LogMsg LIKE '%" +
                        se + "'"),
              (Rows{{program.exeName(), "成功轉入SE資料檔檔名:" + incoming + "/" + se, store}}));
  }
  // One "資料轉入" row per order file, the order's store as remark.
  for (const auto& [name, store] :
       {std::pair{po012, "012"}, {po001, "001"}, {po020, "020"}, {pt012, "012"}, {pt001, "001"}}) {
    EXPECT_EQ(
        Query(*hq, "SELECT Remark FROM xxAPLOG WHERE ActionID = '資料轉入' AND LogMsg LIKE '%" +
                       name + "'"),
        (Rows{{store}}))
        << name;
  }

  // The customer file and the shared menu replace their tables whole.
  EXPECT_EQ(
      Query(*hq, "SELECT CustNo, CustName, Birthday, Points FROM Cust ORDER BY CustNo LIMIT 2"),
      (Rows{{"C0001", "陳大文", "1971/01/11", "120"}, {"C0002", "林美玲", "1972/02/12", "240"}}));
  EXPECT_EQ(Count(*hq, "SELECT count(*) FROM Cust"), 5);
  EXPECT_EQ(Count(*hq, "SELECT count(*) FROM MenuType"), 2);
  EXPECT_EQ(Query(*hq, "SELECT ItemCode, Price FROM MenuItem ORDER BY ItemCode"),
            (Rows{{"C001", "450"}, {"C002", "520"}, {"W001", "60"}, {"W002", "35"}}));
  EXPECT_EQ(Scalar(*hq, "SELECT ParamValue FROM xxPARAM WHERE ParamID = 'LastFileDate'"),
            day.slashed + " 06:00:00");

  // Each file where it belongs, byte for byte: orders in their store's
  // backup directory beside the incoming one, daily files in the program's
  // LOG folder, the price change published; the menu, the customer file
  // and the price change stay.
  const std::map<std::string, std::string> where = {
      {po012, ftp + "/012"},
      {pt012, ftp + "/012"},
      {po001, ftp + "/001"},
      {pt001, ftp + "/001"},
      {po020, ftp + "/020"},
      {"SE" + yesterday.digits + "_001.txt", app + "/LOG"},
      {"SE" + yesterday.digits + "_012.txt", app + "/LOG"},
      {"SE" + yesterday.digits + "_020.txt", app + "/LOG"},
      {pc, ftp + "/Update"}};
  for (const auto& [name, bytes] : sent) {
    SCOPED_TRACE(name);
    auto moved = where.find(name);
    if (moved == where.end()) {
      EXPECT_EQ(Slurp(incoming + "/" + name), bytes);
      continue;
    }
    EXPECT_EQ(Slurp(moved->second + "/" + name), bytes);
    EXPECT_EQ(fs::exists(incoming + "/" + name), name == pc);
  }
  EXPECT_EQ(FilesOf(incoming).size(), 3u);         // StoreMenu.txt, Cust.txt, the price change
  EXPECT_EQ(FilesOf(ftp + "/Update").size(), 1u);  // no temporary copy left

  // No error entry; the trace log tells the plans built and the items
  // without a factory, and nothing failed.
  EXPECT_EQ(Slurp(program.ErrorLog()), "");
  const std::string trace = FromCp950(Slurp(program.TraceLog())).value_or("<not CP950>");
  EXPECT_NE(trace.find("轉入配送: " + day.yymmdd + "S012-1"), std::string::npos) << trace;
  EXPECT_NE(trace.find("未設定工廠別:2-鳳梨酥"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("失敗"), std::string::npos) << trace;
}

INSTANTIATE_TEST_SUITE_P(Builds, EndToEndTest, testing::Values(Build::Window, Build::Headless),
                         [](const testing::TestParamInfo<Build>& i) {
                           return i.param == Build::Window ? "Window" : "Headless";
                         });

}  // namespace
}  // namespace tovrak::test
