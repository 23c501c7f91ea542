// Whole passes with the program's own importers over a real incoming
// directory and the test server: what the operator sees in the activity
// log and what the application log keeps for every kind of file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>

#include "base/date_format.h"
#include "base/global_settings.h"
#include "cycle/service_working.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "loaders/cust_file.h"
#include "loaders/loader_test_env.h"
#include "loaders/se_file.h"
#include "loaders/store_menu.h"
#include "orders/import_order.h"
#include "orders/orders_test_env.h"
#include "service/activity_fold.h"
#include "service/receive_pass.h"
#include "service/status_publisher.h"
#include "support/store_files.h"

namespace tovrak {
namespace {

class WholePassTest : public test::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // Delivery plans and factory settings of this test alone.
    Exec("CREATE TABLE " + schema +
         ".PRODPLAN (LIKE public.PRODPLAN INCLUDING ALL);"
         "CREATE TABLE " +
         schema + ".ProdFSet (LIKE public.ProdFSet INCLUDING ALL);");
    store = test::UniqueStoreID();
    storeDb = std::make_unique<test::StoreDatabase>(hq, store);
    Exec("INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID) VALUES (" + QuotStr(store) +
         ", '鮮奶油蛋糕', 1, 'F1')");
    state.settings.CustBakDir = dir / "CustBak";
    state.settings.FTPRoot = dir / "FTPDir";
    std::filesystem::create_directory(state.settings.FTPRoot);
    orderNo = "240131S" + store + "-1";
  }
  void TearDown() override {
    storeDb.reset();
    LoaderTest::TearDown();
  }
  void PutDayOfFiles() {
    // The shared store-order template with its first item only: 2 鮮奶油蛋糕 for 2024/02/01.
    std::vector<std::string> order = test::FillTemplate(
        "store_order.txt", {{"ORDERNO", orderNo}, {"STORE", store}, {"STATUS", "新訂單"}});
    order.pop_back();
    PutFile("PO" + orderNo + ".txt", order);
    PutFile("PT" + orderNo + ".txt", {"picked up"});
    PutFile("Cust.txt", {"CustNo,CustName", "'C001','王小明'"});
    PutFile("StoreMenu.txt",
            {"FILEDATE_2024/01/31 06:00:00", "TABLECSV_MenuType", "TypeNo,TypeName", "1,'蛋糕'"});
    PutFile("PC01.txt", {"price change"});
    PutFile("SE20240131_S001.txt",
            {"TABLECSV_OCHECK", "storeid,opdate,CheckNo,Amt", "'S001',#2024/01/31#,'A1',100"});
  }
  std::vector<std::string> Activity() {
    std::vector<std::string> out;
    for (int r = 1; r < model.fgSysLog.Rows(); ++r) out.push_back(model.fgSysLog.TextMatrix(r, 2));
    return out;
  }

  std::string store, orderNo;
  std::unique_ptr<test::StoreDatabase> storeDb;
};

// A pass may bring its own clock and user interface (a service without a
// window brings its own): the listing waits on that clock, and every
// importer lets events run and reads the weekday through them, never
// through the program's.
TEST_F(WholePassTest, TheListingAndEveryImporterUseThePasssOwnClockAndWindow) {
  PutDayOfFiles();
  test::FakeClock passClock(
      {2024, 2, 3, 9, 0, 0});  // a Saturday; the program's clock says Wednesday
  test::RecordingUi passUi;
  PassContext ctx(state.settings, hq, activity, passClock, passUi);

  struct Case {
    std::string file;
    std::function<void(PassFile&)> handle;
  };
  const std::vector<Case> cases = {
      {"Cust.txt", [&](PassFile& f) { HandleCust(ctx, f); }},
      {"StoreMenu.txt", [&](PassFile& f) { HandleStoreMenu(ctx, f); }},
      {"SE20240131_S001.txt", [&](PassFile& f) { HandleSEFile(ctx, f); }},
      {"PO" + orderNo + ".txt",
       [&](PassFile& f) { EXPECT_TRUE(ImportOrder(ctx, f.name, f.storeID, f.orderNo)); }},
  };
  for (const Case& c : cases) {
    passUi.processEvents = 0;
    PassFile file;
    file.name = c.file;
    c.handle(file);
    EXPECT_GT(passUi.processEvents, 0) << c.file;
  }

  // A newer customer file: the backup of the last one is named by the pass's weekday.
  const std::string cust = PutFile("Cust.txt", {"CustNo,CustName", "'C002','陳大華'"});
  std::filesystem::last_write_time(cust,
                                   std::filesystem::last_write_time(cust) + std::chrono::hours(1));
  PassFile file;
  file.name = "Cust.txt";
  HandleCust(ctx, file);
  EXPECT_EQ(file.message, "客戶檔轉入成功");
  EXPECT_TRUE(std::filesystem::exists(state.settings.CustBakDir + "/Cust-6.txt"));

  // The files left (PT, PC) are listed and waited for on the pass's clock.
  ServiceWorking(ctx, state.pass);
  EXPECT_EQ(passClock.sleeps, std::vector<long>{3000});
}

TEST_F(WholePassTest, EveryKindIsImportedAndLogged) {
  PutDayOfFiles();
  RunReceivePass(state, hq, activity);

  const std::string se = incoming + "/SE20240131_S001.txt";
  const std::string pc = dir / "FTPDir/Update/PC01.txt";
  EXPECT_EQ(Activity(), (std::vector<std::string>{
                            "成功轉入SE資料檔,檔名:" + se,
                            "將變價檔移至FTP下載目錄中,檔名" + pc,
                            "更新Menu作業完成.",
                            "客戶檔轉入成功",
                            "成功轉入PT訂單取貨檔,檔名:PT" + orderNo + ".txt",
                            "成功轉入PO訂單,檔名:PO" + orderNo + ".txt",
                        }));
  // Log texts are stored without commas. The pass's own rows carry the store id of the last order
  // or daily file handled before them; a daily data file adds its two status rows.
  EXPECT_EQ(
      Rows("select ActionID, LogMsg, coalesce(Remark, 'NULL'), UserID, ProgID from xxAPLOG "
           "where ActionID in ('資料轉入', 'DD檔轉入') or ProgID = 'DD檔轉入' order by RNo"),
      (std::vector<std::string>{
          "資料轉入|成功轉入PO訂單檔名:PO" + orderNo + ".txt|" + store + "|" +
              GlobalSettings.UserID + "|Tovrak",
          "資料轉入|成功轉入PT訂單取貨檔檔名:PT" + orderNo + ".txt|" + store + "|" +
              GlobalSettings.UserID + "|Tovrak",
          "資料轉入|客戶檔轉入成功|" + store + "|" + GlobalSettings.UserID + "|Tovrak",
          "資料轉入|更新Menu作業完成.|" + store + "|" + GlobalSettings.UserID + "|Tovrak",
          "資料轉入|將變價檔移至FTP下載目錄中檔名" + pc + "|" + store + "|" +
              GlobalSettings.UserID + "|Tovrak",
          "S001|2024/01/31|NULL|" + GlobalSettings.UserID + "|DD檔轉入",
          "DD檔轉入|轉入成功|OK|S001|2024/01/31",
          "資料轉入|成功轉入SE資料檔檔名:" + se + "|S001|" + GlobalSettings.UserID + "|Tovrak",
      }));
  // The order at headquarters and in the store, picked up, with its plan.
  EXPECT_EQ(Rows("select Status from PO_H where OrderNo = '" + orderNo + "'"),
            std::vector<std::string>{"已取貨"});
  EXPECT_EQ(
      test::Query(*storeDb->Open(), "select count(*) from PO_I where OrderNo = '" + orderNo + "'"),
      test::Rows{{"1"}});
  EXPECT_EQ(Rows("select OrderNo, FactoryID, Qty from PRODPLAN where StoreID = '" + store + "'"),
            std::vector<std::string>{"P240201S1|F1|2"});
  EXPECT_EQ(Count("select count(*) from OCHECK where storeid = 'S001'"), 1);
  EXPECT_EQ(Rows("select CustName from Cust"), std::vector<std::string>{"王小明"});
  // Imported order, pick-up and daily files left the incoming directory.
  EXPECT_TRUE(std::filesystem::exists(dir / (store + "/PO" + orderNo + ".txt")));
  EXPECT_FALSE(std::filesystem::exists(incoming + "/PT" + orderNo + ".txt"));
  EXPECT_FALSE(std::filesystem::exists(se));
  EXPECT_TRUE(std::filesystem::exists(incoming + "/StoreMenu.txt"));
  EXPECT_TRUE(std::filesystem::exists(incoming + "/Cust.txt"));
  EXPECT_EQ(ErrLog(), "");

  // The next pass: the menu is not newer and leaves no trace; the customer
  // file was loaded already; the price change is published again.
  model.cmdClear_Click();
  RunReceivePass(state, hq, activity);
  EXPECT_EQ(Activity(),
            (std::vector<std::string>{"將變價檔移至FTP下載目錄中,檔名" + pc, "該檔案已轉過"}));
}

// A folder holding the customer file and a price change: every pass says
// the same two things again. The grid and the terminal show each once with
// its count; the application log keeps a row per pass.
TEST_F(WholePassTest, OutcomesRepeatedEveryPassAreShownOnceWithTheirCount) {
  PutFile("Cust.txt", {"CustNo,CustName", "'C001','王小明'"});
  PutFile("PC01.txt", {"price change"});
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  FoldingPrinter printer(out);
  activity.Subscribe([&printer](const ActivityEntry& e) { printer.Print(e); });
  for (int pass = 0; pass < 10; ++pass) {
    RunReceivePass(state, hq, activity);
    clock.Advance(60);
  }
  printer.PrintAll();  // the program ends
  std::fclose(out);
  const std::string printed(text, size);
  std::free(text);

  const std::string copied = "將變價檔移至FTP下載目錄中,檔名" + (dir / "FTPDir/Update/PC01.txt");
  // The time of the last repetition aside.
  const auto untimed = [](const std::string& line) {
    return std::regex_replace(line, std::regex(",最後 [^)]*\\)"), ")");
  };
  std::vector<std::string> grid;
  for (const std::string& line : Activity()) grid.push_back(untimed(line));
  EXPECT_EQ(grid, (std::vector<std::string>{"該檔案已轉過 (重複 8 次)", copied + " (重複 9 次)",
                                            "客戶檔轉入成功"}));
  std::vector<std::string> terminal;
  for (size_t at = 0, end; (end = printed.find('\n', at)) != std::string::npos; at = end + 1)
    terminal.push_back(untimed(printed.substr(at + 21, end - at - 21)));  // the time aside
  EXPECT_EQ(terminal,
            (std::vector<std::string>{
                "資料轉入  客戶檔轉入成功", "資料轉入  " + copied, "資料轉入  該檔案已轉過",
                "資料轉入  該檔案已轉過 (重複 8 次)", "資料轉入  " + copied + " (重複 9 次)"}));
  EXPECT_EQ(Count("select count(*) from xxAPLOG where LogMsg = '該檔案已轉過'"), 9);
  EXPECT_EQ(Count("select count(*) from xxAPLOG where LogMsg like '將變價檔移至FTP下載目錄中%'"),
            10);
}

// An operator who types another incoming directory while a pass runs (the
// pass lets window events run) changes nothing of that pass: its files are
// imported from where they were listed; the new directory counts from the
// next pass on.
TEST_F(WholePassTest, ADirectoryChangedDuringAPassCountsFromTheNextPass) {
  PutDayOfFiles();
  const std::string elsewhere = dir / "Elsewhere";
  std::filesystem::create_directory(elsewhere);
  struct TypingOperator : test::RecordingUi {
    void ProcessEvents() override {
      test::RecordingUi::ProcessEvents();
      if (field) *field = to;
    }
    std::string* field = nullptr;
    std::string to;
  } typing;
  typing.field = &state.settings.OrderDir;
  typing.to = elsewhere;
  SetUi(&typing);
  RunReceivePass(state, hq, activity);
  SetUi(&ui);

  EXPECT_EQ(state.settings.OrderDir, elsewhere);
  const std::vector<std::string> seen = Activity();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen.back(), "成功轉入PO訂單,檔名:PO" + orderNo + ".txt");
  EXPECT_EQ(seen.front(), "成功轉入SE資料檔,檔名:" + incoming + "/SE20240131_S001.txt");
  EXPECT_TRUE(std::filesystem::exists(
      dir / (store + "/PO" + orderNo + ".txt")));  // moved from where it was listed
  EXPECT_EQ(Count("select count(*) from OCHECK where storeid = 'S001'"), 1);
  EXPECT_EQ(ErrLog(), "");

  // The next pass lists the new directory, which is empty.
  model.cmdClear_Click();
  RunReceivePass(state, hq, activity);
  EXPECT_TRUE(Activity().empty());
  EXPECT_TRUE(std::filesystem::exists(incoming + "/PC01.txt"));
}

// Two passes over a day of files and an order file that fails: what the
// metrics count by kind and outcome, the rows loaded, and what the status
// page's snapshot shows of the activity.
// The store's database opened by one pass is lent to the next pass's
// order of that store: one session, not a login every pass.
TEST_F(WholePassTest, AStoresDatabaseStaysOpenFromPassToPass) {
  const std::string sessions =
      "select pid from pg_stat_activity where datname = " + QuotStr(storeDb->name());
  std::string first;
  for (int batch = 1; batch <= 2; ++batch) {
    const std::string order = "240131S" + store + "-" + std::to_string(batch);
    std::vector<std::string> lines = test::FillTemplate(
        "store_order.txt", {{"ORDERNO", order}, {"STORE", store}, {"STATUS", "新訂單"}});
    lines.pop_back();
    PutFile("PO" + order + ".txt", lines);
    RunReceivePass(state, hq, activity);
    ASSERT_EQ(Activity().front(), "成功轉入PO訂單,檔名:PO" + order + ".txt");
    const std::vector<std::string> open = Rows(sessions);
    ASSERT_EQ(open.size(), 1u) << "after pass " << batch;
    if (batch == 1) first = open.front();
    EXPECT_EQ(open.front(), first) << "the second pass logged in again";
  }
}

TEST_F(WholePassTest, FilesAreCountedByKindAndOutcomeWithTheirRows) {
  StatusSnapshots snapshots;
  StatusPublisher publisher(activity, snapshots);
  PutDayOfFiles();
  const std::string failing = "PO240131S" + store + "-2.txt";
  PutFile(failing, {"標題", "TABLECSV_NOSUCHTABLE", "a,b", "1,2"});
  RunReceivePass(state, hq, activity);
  clock.Advance(60);
  RunReceivePass(state, hq, activity);
  publisher.Publish(state);

  using Key = std::pair<std::string, std::string>;
  EXPECT_EQ(state.pass.counts.files, (std::map<Key, long>{{{"CUST", "ok"}, 1},
                                                          {{"CUST", "skipped"}, 1},
                                                          {{"PC", "ok"}, 2},
                                                          {{"PO", "failed"}, 2},
                                                          {{"PO", "ok"}, 1},
                                                          {{"PT", "ok"}, 1},
                                                          {{"SE", "ok"}, 1},
                                                          {{"STOREMENU", "ok"}, 1},
                                                          {{"STOREMENU", "skipped"}, 1}}));
  // The order's header and its item, the daily data's check, one customer, one menu row.
  EXPECT_EQ(state.pass.counts.rows,
            (std::map<std::string, long>{{"CUST", 1}, {"PO", 2}, {"SE", 1}, {"STOREMENU", 1}}));
  EXPECT_FALSE(state.pass.counts.lastImportOk.empty());
  EXPECT_EQ(state.passSeconds.count, 2);
  EXPECT_GE(state.lastPassEndMono, 0);

  const auto snapshot = snapshots.Latest();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->counts.files, state.pass.counts.files);
  EXPECT_EQ(snapshot->passCount, 2);
  EXPECT_EQ(snapshot->lastPass, state.pass.LastCheckTime);
  // Left waiting: the customer file, the menu, the price change and the failing order.
  EXPECT_EQ(snapshot->filesWaiting, 4);
  std::vector<std::string> failures, others;
  for (const ActivityLine& line : snapshot->activity)
    (line.failure ? failures : others).push_back(line.message);
  EXPECT_EQ(failures, (std::vector<std::string>{"PO訂單轉入失敗, 檔名:" + failing,
                                                "PO訂單轉入失敗, 檔名:" + failing}));
  EXPECT_EQ(others.size(), 8u);
}

}  // namespace
}  // namespace tovrak
