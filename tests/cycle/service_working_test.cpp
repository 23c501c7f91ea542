#include "cycle/service_working.h"

#include <gtest/gtest.h>

#include "base/cp950.h"
#include "base/global_settings.h"
#include "base/user_store.h"
#include "db/db_test_env.h"
#include "db/hq_connection.h"
#include "db/store_connections.h"
#include "service/receive_pass.h"
#include "shell/main_model.h"

namespace tovrak {
namespace {

using test::Slurp;
using test::Spit;

// The pass with handlings that only record what they were given: what is
// tested here is the pass itself (order, logging, carry-over, end states).
class ServiceWorkingTest : public test::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    incoming = dir / "StoreDD";
    std::filesystem::create_directory(incoming);
    state.settings.OrderDir = incoming;
    model.ShowActivityOf(activity);
    model.FoldRepeats = false;  // what the pass logs, each entry a line
    test::PointAtTestServer(state.settings);
    ASSERT_TRUE(ConnectServer(hq, state.settings, activity));
    runId = test::Unique("pass");
    handlers.po = [&](PassContext& c, PassFile& p) {
      EXPECT_TRUE(state.busy);
      EXPECT_FALSE(state.tick.enabled);
      EXPECT_NE(c.stores, nullptr);  // the pass's store connections
      seen.push_back(p.name);
      p.storeID = "S001";
      p.message = "PO " + runId + " " + p.name;
    };
    handlers.pt = [&](PassContext&, PassFile& p) {
      seen.push_back(p.name);
      p.message = "PT " + runId + " " + p.name;
    };
    handlers.cust = [&](PassContext&, PassFile& p) {
      seen.push_back(p.name);
      p.message = "CUST " + runId;
    };
    handlers.se = [&](PassContext&, PassFile& p) { seen.push_back(p.name); };  // sets no message
    handlers.storeMenu = [&](PassContext&, PassFile& p) {
      seen.push_back(p.name);
      return false;  // not newer
    };
  }
  void Put(const std::string& name) { Spit(incoming + "/" + name, "x"); }
  // The "資料轉入" rows of this test, oldest first: LogMsg and Remark.
  std::vector<std::pair<std::string, std::string>> PassRows() {
    std::vector<std::pair<std::string, std::string>> rows;
    auto rs = hq.get()->Execute(
        "select LogMsg, Remark from xxAPLOG where ActionID = '資料轉入' and LogMsg like '%" +
        runId + "%' order by RNo");
    for (; !rs.Eof(); rs.MoveNext()) rows.emplace_back(rs.Text(0), rs.Text(1));
    return rows;
  }

  std::string incoming, runId;
  ServiceState state;
  MainModel model{state};
  KindHandlers handlers;
  std::vector<std::string> seen;
};

TEST_F(ServiceWorkingTest, EmptyDirectoryOnlyRecordsTheCheckTime) {
  clock.Set({2024, 1, 31, 8, 5, 9});
  state.pass.ImportFile = "kept";
  RunReceivePass(state, hq, activity, handlers);
  EXPECT_EQ(state.pass.LastCheckTime, "2024/01/31 08:05:09");
  EXPECT_EQ(GetSetting("Vastrel", "Tovrak", "LastCheckTime"), "2024/01/31 08:05:09");
  EXPECT_EQ(state.pass.CheckTime, "");
  EXPECT_EQ(state.pass.ImportFile, "kept");
  EXPECT_EQ(model.fgSysLog.Rows(), 1);
  EXPECT_TRUE(clock.sleeps.empty());  // no 3-second wait without files
  EXPECT_TRUE(state.tick.enabled);
  EXPECT_EQ(state.tick.interval, 1000);
  EXPECT_FALSE(state.busy);
}

TEST_F(ServiceWorkingTest, EachFileIsHandledInListOrderAndLoggedWithTheLastStoreId) {
  for (const char* n : {"PT001.txt", "PO001.txt", "Cust.txt", "StoreMenu.txt", "SE20240131_S9.txt"})
    Put(n);
  // The pass as the window runs it, on a context this test keeps.
  state.busy = true;
  state.tick = {0, false};
  PassContext& ctx = CtxOf(state.settings);
  ServiceWorking(ctx, state.pass, handlers);
  EXPECT_EQ(seen, (std::vector<std::string>{"PO001.txt", "PT001.txt", "Cust.txt", "StoreMenu.txt",
                                            "SE20240131_S9.txt"}));
  // Newest first; the store menu leaves nothing; the SE handling set no
  // message of its own, so the last one is logged again, as the pass does.
  ASSERT_EQ(model.fgSysLog.Rows(), 5);
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 2), "CUST " + runId);
  EXPECT_EQ(model.fgSysLog.TextMatrix(2, 2), "CUST " + runId);
  EXPECT_EQ(model.fgSysLog.TextMatrix(3, 2), "PT " + runId + " PT001.txt");
  EXPECT_EQ(model.fgSysLog.TextMatrix(4, 2), "PO " + runId + " PO001.txt");
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 1), "資料轉入");
  auto rows = PassRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].second, "S001");
  EXPECT_EQ(rows[2], std::make_pair("CUST " + runId, std::string("S001")));  // carried over
  EXPECT_EQ(state.pass.FileList.size(), 0u);
  EXPECT_EQ(state.pass.ImportFile, "");
  EXPECT_EQ(clock.sleeps, std::vector<long>{3000});
  EXPECT_EQ(ctx.stores, nullptr);  // closed with the pass
}

// Whoever watches the service sees a pass under way: told as it starts,
// before the size check's wait, and as each file's step begins, with the
// step's start; no step once the pass ended.
TEST_F(ServiceWorkingTest, ThePassTellsItsStartAndEachFile) {
  Put("PO001.txt");
  Put("PT001.txt");
  struct Told {
    bool busy;
    long long stepMono, nowMono;
    size_t sleeps;
    std::string file;
  };
  std::vector<Told> told;
  RunReceivePass(state, hq, activity, handlers, nullptr, [&] {
    told.push_back({state.busy, state.passStepMono, clock.Monotonic().count(), clock.sleeps.size(),
                    state.pass.ImportFile});
  });
  ASSERT_EQ(told.size(), 3u);
  for (const Told& t : told) {
    EXPECT_TRUE(t.busy);
    EXPECT_EQ(t.stepMono, t.nowMono);
  }
  EXPECT_EQ(told[0].sleeps, 0u);
  EXPECT_EQ(told[1].stepMono - told[0].stepMono, 3000);  // the size check between
  EXPECT_EQ(told[1].file, "PO001");
  EXPECT_EQ(told[2].file, "PT001");
  EXPECT_EQ(state.passStepMono, -1);
  EXPECT_FALSE(state.busy);
}

TEST_F(ServiceWorkingTest, PriceChangeFilesArePublishedToTheFtpUpdateDirectoryEveryPass) {
  Put("PC01.txt");
  Put("TC01.txt");
  RunReceivePass(state, hq, activity, handlers);  // no FTP root
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 2), "FTP目錄未設定或設定錯誤,檔名:TC01.txt");
  EXPECT_EQ(model.fgSysLog.TextMatrix(2, 2), "FTP目錄未設定或設定錯誤,檔名:PC01.txt");

  state.settings.FTPRoot = dir / "FTPDir";
  std::filesystem::create_directory(state.settings.FTPRoot);
  for (int pass = 0; pass < 2; ++pass) RunReceivePass(state, hq, activity, handlers);
  const std::string update = dir / "FTPDir/Update/";
  EXPECT_EQ(Slurp(update + "PC01.txt"), "x");
  EXPECT_EQ(model.fgSysLog.TextMatrix(1, 2),
            "將類別更新檔移至FTP下載目錄中,檔名" + update + "TC01.txt");
  EXPECT_EQ(model.fgSysLog.TextMatrix(2, 2),
            "將變價檔移至FTP下載目錄中,檔名" + update + "PC01.txt");
  EXPECT_EQ(model.fgSysLog.Rows(), 1 + 2 * 3);                   // logged again in every pass
  EXPECT_TRUE(std::filesystem::exists(incoming + "/PC01.txt"));  // the source stays
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(update), {}),
            2);  // no temporary left
}

TEST_F(ServiceWorkingTest, UnreachableDatabaseEndsThePassBeforeAnyFile) {
  Put("PO001.txt");
  state.settings.DBPort = "1";  // the reconnection fails too
  hq.get()->Close();
  clock.Set({2024, 1, 31, 8, 5, 9});
  RunReceivePass(state, hq, activity, handlers);
  EXPECT_TRUE(seen.empty());
  EXPECT_NE(Slurp(GlobalSettings.LogFile).find(ToCp950("重新連線資料庫失敗( in ServiceWorking)")),
            std::string::npos);
  EXPECT_EQ(state.pass.CheckTime, "2024/01/31 08:05:09");
  EXPECT_EQ(state.pass.LastCheckTime, "");
  EXPECT_EQ(state.pass.FileList.size(), 1u);
  EXPECT_TRUE(state.tick.enabled);
  EXPECT_FALSE(state.busy);

  test::PointAtTestServer(state.settings);  // the server is back: the next pass reconnects
  RunReceivePass(state, hq, activity, handlers);
  EXPECT_EQ(seen, std::vector<std::string>{"PO001.txt"});
}

TEST_F(ServiceWorkingTest, AnEscapingErrorEndsThePassAtThatFile) {
  Put("PO001.txt");
  Put("PO002.txt");
  handlers.po = [&](PassContext&, PassFile& p) {
    seen.push_back(p.name);
    throw Error(57, "disk gone");
  };
  RunReceivePass(state, hq, activity, handlers);
  EXPECT_EQ(seen, std::vector<std::string>{"PO001.txt"});
  const std::string err = Slurp(GlobalSettings.ErrFile);
  EXPECT_NE(err.find("fmAutoSend_ServiceWorking"), std::string::npos);
  EXPECT_EQ(state.pass.FileList.size(), 2u);
  EXPECT_EQ(state.pass.ImportFile, "PO001");
  EXPECT_EQ(state.pass.LastCheckTime, "");
  EXPECT_TRUE(state.tick.enabled);
  EXPECT_FALSE(state.busy);
}

TEST(FileKindTest, ByTheStartOfTheName) {
  EXPECT_EQ(FileKindOf("cust.TXT"), FileKind::kCust);
  EXPECT_EQ(FileKindOf("po001.txt"), FileKind::kPO);
  EXPECT_EQ(FileKindOf("PT1.txt"), FileKind::kPT);
  EXPECT_EQ(FileKindOf("SE20240131_S1.txt"), FileKind::kSE);
  EXPECT_EQ(FileKindOf("pc1.txt"), FileKind::kPC);
  EXPECT_EQ(FileKindOf("TC1.txt"), FileKind::kTC);
  EXPECT_EQ(FileKindOf("StoreMenu.txt"), FileKind::kStoreMenu);
}

}  // namespace
}  // namespace tovrak
