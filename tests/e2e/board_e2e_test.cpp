// Tovrak --board, run by a monitoring system beside the running service:
// the board of today from the rows the real program's imports wrote, its
// exit codes for a red store, a quiet day, a wrong date and no database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <sstream>

#include "db/db_test_env.h"
#include "db/dialect.h"
#include "e2e_env.h"
#include "orders_test_env.h"
#include "real_program.h"
#include "support/store_files.h"
#include "support/test_env.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;

// The line of `store` in the printed board ("" when none).
std::string LineOf(const std::string& board, const std::string& store) {
  std::istringstream in(board);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(store + " ")) return line;
  return "";
}

TEST(BoardEndToEndTest, TheRealProgramPrintsTheBoardAndSaysWhetherAStoreIsRed) {
  ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
  TempDir root;
  const std::string app = root / "app", incoming = root / "FTPDir/StoreDD";
  fs::create_directories(app);
  fs::create_directories(incoming);
  auto hq = OpenDatabase("ZHQ");
  const std::string stem = "E" + std::to_string(::getpid() % 10000);
  const std::string ordersOnly = stem + "x", failing = stem + "y", silent = stem + "z";
  for (const std::string& s : {ordersOnly, failing, silent})
    Exec(*hq, "INSERT INTO Store (StoreID, StoreName, CompNo) VALUES (" + QuotStr(s) +
                  ", '測試門市', '')");
  const StoresCleanup cleanup{*hq, QuotStr(stem + "_")};

  const auto order = [&](const std::string& store, const std::string& n) {
    const std::string name = "PO240131S" + store + "-" + n + ".txt";
    WriteStoreFile(incoming + "/" + name,
                   FillTemplate("store_order.txt", {{"ORDERNO", "240131S" + store + "-" + n},
                                                    {"STORE", store},
                                                    {"STATUS", "新訂單"}}));
    return name;
  };
  const std::string good = order(ordersOnly, "1");
  order(failing, "1");
  const std::string bad = "PO240131S" + failing + "-2.txt";  // after the success, by name
  WriteStoreFile(incoming + "/" + bad, {"TABLECSV_NoSuchTable", "a,b", "1,2"});

  RealProgram program(app, "TovrakBoard");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char far[8];
  std::snprintf(far, sizeof far, "%02d:00", (local.tm_hour + 12) % 24);
  program.WriteServiceIni(incoming, far);
  program.Start();
  ASSERT_TRUE(
      program.WaitForOutput({"成功轉入PO訂單,檔名:" + good, "PO訂單轉入失敗, 檔名:" + bad}, 120))
      << program.Output();

  // Beside the running service: a store is red, so 1.
  std::string out;
  EXPECT_EQ(program.RunOnce({"--board"}, out), 1) << out;
  const std::string today = Scalar(*hq, "SELECT to_char(now(), 'YYYY/MM/DD')");
  EXPECT_TRUE(out.starts_with("分店狀態 " + today + "\n")) << out;
  EXPECT_NE(LineOf(out, ordersOnly).find("部分到達"), std::string::npos) << out;
  EXPECT_NE(LineOf(out, failing).find("失敗"), std::string::npos) << out;
  EXPECT_NE(LineOf(out, failing).find("PO訂單轉入失敗 檔名:" + bad), std::string::npos) << out;
  EXPECT_NE(LineOf(out, silent).find("尚未收到"), std::string::npos) << out;

  // A day with nothing: no store is red, but every store sent nothing: 4.
  EXPECT_EQ(program.RunOnce({"--board", "2000/01/01"}, out), 4) << out;
  EXPECT_NE(LineOf(out, failing).find("尚未收到"), std::string::npos) << out;
  // Not a date, or more than one: 2, nothing printed.
  EXPECT_EQ(program.RunOnce({"--board", "2024/02/30"}, out), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(program.RunOnce({"--board", "2024/02/01", "x"}, out), 2);

  // For scripts: CSV and JSON. A due time passed without an order is late:
  // 4 when no store failed, 1 still when one did.
  program.WriteServiceIni(incoming, far, {{"OrderDueTime", "00:00"}});
  EXPECT_EQ(program.RunOnce({"--board", "--format=csv"}, out), 1) << out;
  EXPECT_TRUE(out.starts_with("day,store_id,store_name,state,")) << out;
  EXPECT_NE(out.find("\n" + today + "," + failing + ",測試門市,失敗,1,"), std::string::npos) << out;
  EXPECT_NE(out.find("\n" + today + "," + silent + ",測試門市,遲到,0,"), std::string::npos) << out;
  EXPECT_EQ(program.RunOnce({"--board", "2000/01/02", "--format=json"}, out), 4) << out;
  EXPECT_TRUE(out.starts_with("{\"day\":\"2000/01/02\",\"dailyDataDay\":\"2000/01/01\"")) << out;
  EXPECT_NE(
      out.find("{\"storeID\":\"" + silent + "\",\"storeName\":\"測試門市\",\"state\":\"遲到\""),
      std::string::npos)
      << out;
  EXPECT_EQ(program.Terminate(), 0);

  // No database where the settings point: 3.
  program.WriteIni({{"DataSource", "127.0.0.1"}, {"DBPort", "1"}, {"DBProvider", "POSTGRES"}});
  EXPECT_EQ(program.RunOnce({"--board"}, out), 3);
  EXPECT_EQ(out, "");
  // The reason on standard error names where it went and why, never the password.
  const std::string err = Slurp(program.Path("once-stderr.txt"));
  EXPECT_NE(err.find("127.0.0.1:1"), std::string::npos) << err;
  EXPECT_NE(err.find("refused"), std::string::npos) << err;
  EXPECT_EQ(err.find("6039"), std::string::npos) << err;
}

}  // namespace
}  // namespace tovrak::test
