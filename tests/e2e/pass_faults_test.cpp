// Faults met by the real receive pass on the test server: a file still
// being written, a file that cannot be read, bytes that are not CP950, a
// backup directory that cannot be made, and hostile entries in the
// incoming directory (links, FIFOs, the longest names, CP950 names). Whatever happens, no order and
// no store day is lost, half-loaded or doubled, and no file disappears.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>

#include "base/cp950.h"
#include "cycle/service_working.h"
#include "db/db_test_env.h"
#include "db/hq_connection.h"
#include "e2e_env.h"
#include "service/receive_pass.h"
#include "shell/main_model.h"
#include "support/store_files.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;

// Root reads a file whatever its mode. Without these two capabilities (on
// this thread, for the guard's life) it is held to the mode like any user.
class NoFileOverride {
 public:
  NoFileOverride() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~NoFileOverride() {
    if (active_) ::syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

bool Readable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

const std::vector<std::string> kItemsA = {"鮮奶油蛋糕", "綠豆椪"};
const std::vector<std::string> kItemsB = {"芋泥蛋糕", "鳳梨酥", "綠豆椪"};

class PassFaultTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ftp = dir / "FTPDir";
    incoming = ftp + "/StoreDD";
    fs::create_directories(incoming);
    state.settings.OrderDir = incoming;
    model.ShowActivityOf(activity);
    model.FoldRepeats = false;  // what the pass logs, each entry a line
    PointAtTestServer(state.settings);
    ASSERT_TRUE(ConnectServer(hq, state.settings, activity));
    orderNo = ShortUnique("F");
    store = ShortUnique("G");
    day = UniqueDay(3);
    poName = "PO" + orderNo + "_" + store + ".txt";
    seName = "SE" + day.digits + "_" + store + ".txt";
  }

  void Put(const std::string& name, const std::string& bytes) {
    Spit(incoming + "/" + name, bytes);
  }
  void PutVersion(char version) {
    Put(poName, StoreFileBytes(OrderLines(orderNo, store, version == 'A' ? kItemsA : kItemsB)));
    Put(seName,
        StoreFileBytes(DailyLines(store, day, version == 'A' ? 5 : 8, std::string(1, version))));
  }
  // The order at headquarters: "headers/items/the items' names".
  std::string Order() {
    return Scalar(*hq.get(), "SELECT (SELECT count(*) FROM PO_H WHERE OrderNo = '" + orderNo +
                                 "') || '/' || count(*) ||"
                                 " '/' || coalesce(string_agg(ItemName, ',' ORDER BY ListNo), '') "
                                 "FROM PO_I WHERE OrderNo = '" +
                                 orderNo + "'");
  }
  // The store's day in OCHECK: "rows/the versions they come from".
  std::string Day() {
    return Scalar(
        *hq.get(),
        "SELECT count(*) || '/' || coalesce(string_agg(DISTINCT left(CheckNo, 1), ','), '')"
        " FROM OCHECK WHERE storeid = '" +
            store + "' AND opdate = '" + day.iso + "'");
  }
  bool Waiting(const std::string& name) { return fs::exists(incoming + "/" + name); }
  std::string Activity() {
    std::string all;
    for (int r = 1; r < model.fgSysLog.Rows(); ++r) all += model.fgSysLog.TextMatrix(r, 2) + "\n";
    return all;
  }
  std::string ErrLog() { return FromCp950(Slurp(dir / "Tovrak.ERR")).value_or("<not CP950>"); }
  std::string Trace() { return FromCp950(Slurp(dir / "Tovrak.LOG")).value_or("<not CP950>"); }
  void ExpectImportedAndMoved(const std::string& order, const std::string& storeDay) {
    EXPECT_EQ(Order(), order);
    EXPECT_EQ(Day(), storeDay);
    EXPECT_FALSE(Waiting(poName));
    EXPECT_FALSE(Waiting(seName));
    EXPECT_TRUE(fs::exists(ftp + "/" + store + "/" + poName));
    EXPECT_TRUE(fs::exists(dir / "LOG/" + seName));
  }

  ServiceState state;
  MainModel model{state};
  std::string ftp, incoming, orderNo, store, poName, seName;
  test::Day day;
};

TEST_F(PassFaultTest, FilesStillGrowingWaitForTheNextPassAndAreThenImportedWhole) {
  // Only the order's header and two rows of the day have arrived when the pass lists them.
  const auto po = OrderLines(orderNo, store, kItemsB);
  const auto se = DailyLines(store, day, 8, "B");
  Put(poName, StoreFileBytes({po.begin(), po.begin() + 3}));
  Put(seName, StoreFileBytes({se.begin(), se.begin() + 4}));
  clock.onSleep = [&] {  // the rest comes in during the pass's wait
    std::ofstream(incoming + "/" + poName, std::ios::app)
        << StoreFileBytes({po.begin() + 3, po.end()});
    std::ofstream(incoming + "/" + seName, std::ios::app)
        << StoreFileBytes({se.begin() + 4, se.end()});
    clock.onSleep = nullptr;
  };
  RunReceivePass(state, hq, activity);
  EXPECT_EQ(Order(), "0/0/");
  EXPECT_EQ(Day(), "0/");
  EXPECT_TRUE(Waiting(poName));
  EXPECT_TRUE(Waiting(seName));
  EXPECT_EQ(Activity(), "");

  RunReceivePass(state, hq, activity);
  ExpectImportedAndMoved("1/3/芋泥蛋糕,鳳梨酥,綠豆椪", "8/B");
}

TEST_F(PassFaultTest, AFileThatCannotBeReadKeepsTheOldRowsAndWaits) {
  PutVersion('A');
  RunReceivePass(state, hq, activity);
  ASSERT_EQ(Order(), "1/2/鮮奶油蛋糕,綠豆椪");
  PutVersion('B');
  ::chmod((incoming + "/" + poName).c_str(), 0);
  ::chmod((incoming + "/" + seName).c_str(), 0);
  {
    NoFileOverride asAnyUser;
    ASSERT_FALSE(Readable(incoming + "/" + poName))
        << "the test cannot make a file unreadable here";
    RunReceivePass(state, hq, activity);
  }
  EXPECT_EQ(Order(), "1/2/鮮奶油蛋糕,綠豆椪");
  EXPECT_EQ(Day(), "5/A");
  EXPECT_TRUE(Waiting(poName));
  EXPECT_TRUE(Waiting(seName));
  EXPECT_NE(Activity().find("PO訂單轉入失敗, 檔名:" + poName), std::string::npos) << Activity();
  EXPECT_NE(Activity().find("SE資料檔轉入失敗,檔名:" + incoming + "/" + seName), std::string::npos)
      << Activity();
  EXPECT_NE(ErrLog().find("LoadSEFile_" + incoming + "/" + seName + "_ERR> Line: , Rec: "),
            std::string::npos)
      << ErrLog();

  // Readable again: the next pass brings the new version in whole.
  ::chmod((incoming + "/" + poName).c_str(), 0644);
  ::chmod((incoming + "/" + seName).c_str(), 0644);
  RunReceivePass(state, hq, activity);
  ExpectImportedAndMoved("1/3/芋泥蛋糕,鳳梨酥,綠豆椪", "8/B");
}

TEST_F(PassFaultTest, BytesThatAreNotCp950FailTheFileAtTheirLineAndTheFileStays) {
  PutVersion('A');
  RunReceivePass(state, hq, activity);
  // Version B with a byte no CP950 text holds, in the second item (line 7)
  // and the third row of the day (line 5).
  auto po = OrderLines(orderNo, store, kItemsB);
  auto se = DailyLines(store, day, 8, "B");
  const std::string poBytes = StoreFileBytes({po.begin(), po.begin() + 6}) + "'" + orderNo +
                              "',2,'\xff',2\r\n" + StoreFileBytes({po.begin() + 7, po.end()});
  const std::string seBytes = StoreFileBytes({se.begin(), se.begin() + 4}) + "'" + store + "',#" +
                              day.slashed + "#,'B3','POS\xa4\x20',1,'x'\r\n" +
                              StoreFileBytes({se.begin() + 5, se.end()});
  Put(poName, poBytes);
  Put(seName, seBytes);
  RunReceivePass(state, hq, activity);

  EXPECT_EQ(Order(), "1/2/鮮奶油蛋糕,綠豆椪");
  EXPECT_EQ(Day(), "5/A");
  EXPECT_EQ(Slurp(incoming + "/" + poName), poBytes);
  EXPECT_EQ(Slurp(incoming + "/" + seName), seBytes);
  EXPECT_NE(Trace().find("資料庫寫入失敗,TableName = PO_I,行數=7, 檔案: " + poName),
            std::string::npos)
      << Trace();
  EXPECT_NE(ErrLog().find("LoadSEFile_" + incoming + "/" + seName + "_ERR> Line: 5, Rec: 3)"),
            std::string::npos)
      << ErrLog();
}

TEST_F(PassFaultTest, ABackupDirectoryThatCannotBeMadeKeepsTheFileAndTheNextPassLeavesTheSameRows) {
  // Files stand where the store's backup directory, its fallback and the
  // program's LOG folder would be: no directory can be made there, not even by root.
  for (const std::string& blocked : {ftp + "/" + store, ftp + "/LOG", dir / "LOG"})
    Spit(blocked, "not a directory");
  PutVersion('A');
  const std::string poBytes = Slurp(incoming + "/" + poName),
                    seBytes = Slurp(incoming + "/" + seName);
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    RunReceivePass(state, hq, activity);
    EXPECT_EQ(Order(), "1/2/鮮奶油蛋糕,綠豆椪");
    EXPECT_EQ(Day(), "5/A");
    EXPECT_EQ(Slurp(incoming + "/" + poName), poBytes);
    EXPECT_EQ(Slurp(incoming + "/" + seName), seBytes);
  }
  EXPECT_NE(Activity().find("成功轉入PO訂單,檔名:" + poName), std::string::npos) << Activity();

  for (const std::string& blocked : {ftp + "/" + store, ftp + "/LOG", dir / "LOG"})
    fs::remove(blocked);
  RunReceivePass(state, hq, activity);
  ExpectImportedAndMoved("1/2/鮮奶油蛋糕,綠豆椪", "5/A");
  EXPECT_EQ(Slurp(ftp + "/" + store + "/" + poName), poBytes);
  EXPECT_EQ(Slurp(dir / "LOG/" + seName), seBytes);
}

TEST_F(PassFaultTest, LinksInTheIncomingDirectoryAreNeverFollowedAndEachIsTracedOnce) {
  state.settings.FTPRoot = ftp;
  PutVersion('A');
  RunReceivePass(state, hq, activity);
  ASSERT_EQ(Order(), "1/2/鮮奶油蛋糕,綠豆椪");
  const std::string backup = Slurp(ftp + "/" + store + "/" + poName);
  const std::string activityBefore = Activity();
  // Files elsewhere that the service can read, linked in under the names
  // of an existing order, a store day and a price-change file.
  const std::string elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  Spit(elsewhere + "/delete.txt", StoreFileBytes({"TABLECSV_DELETE"}));
  Spit(elsewhere + "/day.txt", StoreFileBytes(DailyLines(store, day, 8, "B")));
  Spit(elsewhere + "/secret.txt", "the service's own file\r\n");
  fs::create_symlink(elsewhere + "/delete.txt", incoming + "/" + poName);
  fs::create_symlink(elsewhere + "/day.txt", incoming + "/" + seName);
  fs::create_symlink(elsewhere + "/secret.txt", incoming + "/PC01.txt");
  for (int pass = 1; pass <= 2; ++pass) RunReceivePass(state, hq, activity);

  EXPECT_EQ(Order(), "1/2/鮮奶油蛋糕,綠豆椪");
  EXPECT_EQ(Day(), "5/A");
  EXPECT_EQ(Activity(), activityBefore);
  EXPECT_EQ(Slurp(ftp + "/" + store + "/" + poName), backup);
  EXPECT_FALSE(fs::exists(ftp + "/Update/PC01.txt"));
  for (const std::string& name : {poName, seName, std::string("PC01.txt")}) {
    EXPECT_TRUE(fs::is_symlink(incoming + "/" + name)) << name;
    const std::string line = "檔案是符號連結,不轉入, 檔案: " + name;
    const std::string trace = Trace();
    EXPECT_NE(trace.find(line), std::string::npos) << trace;
    EXPECT_EQ(trace.find(line), trace.rfind(line)) << "one line over two passes\n" << trace;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 3);
}

// A listed file swapped for a FIFO before its turn: opening it would wait
// for a writer for ever. It fails alone; the pass ends normally.
TEST_F(PassFaultTest, AFileReplacedByAFifoAfterTheListingFailsAloneAndThePassGoesOn) {
  PutVersion('A');
  const std::string se = incoming + "/" + seName;
  const std::string seBytes = Slurp(se);
  const int token = activity.Subscribe([&](const ActivityEntry&) {
    if (fs::is_regular_file(se)) {  // once the order's entry is written
      fs::remove(se);
      ASSERT_EQ(::mkfifo(se.c_str(), 0644), 0);
    }
  });
  RunReceivePass(state, hq, activity);
  activity.Unsubscribe(token);
  EXPECT_EQ(Order(), "1/2/鮮奶油蛋糕,綠豆椪");
  EXPECT_EQ(Day(), "0/");
  EXPECT_TRUE(fs::is_fifo(se));
  EXPECT_NE(Activity().find("SE資料檔轉入失敗,檔名:" + se), std::string::npos) << Activity();
  EXPECT_EQ(ErrLog().find("fmAutoSend_ServiceWorking"), std::string::npos) << ErrLog();
  EXPECT_FALSE(state.pass.LastCheckTime.empty());

  fs::remove(se);
  Spit(se, seBytes);
  RunReceivePass(state, hq, activity);
  EXPECT_EQ(Day(), "5/A");
  EXPECT_TRUE(fs::exists(dir / "LOG/" + seName));
}

// Names of 255 bytes, the longest the file system allows: each file is
// handled once and moved, and nothing waits behind the price-change file.
TEST_F(PassFaultTest, TheLongestLegalNamesAreHandledOnceAndBlockNothingBehindThem) {
  state.settings.FTPRoot = ftp;
  auto padded = [](const std::string& head, const std::string& tail) {
    return head + std::string(255 - head.size() - tail.size(), '9') + tail;
  };
  const std::string pt = padded("PT", "_" + store + ".txt");
  const std::string pc = padded("PC", ".txt");
  const std::string se = padded("SE" + day.digits + "_" + store + ".txt", ".txt");
  Put(pt, "pick-up\r\n");
  Put(pc, "price\r\n");
  Put(se, StoreFileBytes(DailyLines(store, day, 8, "B")));
  for (int pass = 1; pass <= 2; ++pass) RunReceivePass(state, hq, activity);

  EXPECT_EQ(Day(), "8/B");
  EXPECT_TRUE(fs::exists(ftp + "/" + store + "/" + pt));
  EXPECT_TRUE(fs::exists(dir / "LOG/" + se));
  EXPECT_TRUE(fs::exists(ftp + "/Update/" + pc));
  EXPECT_FALSE(Waiting(pt));
  EXPECT_FALSE(Waiting(se));
  // The pick-up and the day once; the price-change file on every pass.
  const std::string activityText = Activity();
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = activityText.find(text); at != std::string::npos;
         at = activityText.find(text, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("成功轉入PT訂單取貨檔,檔名:" + pt), 1u) << activityText;
  EXPECT_EQ(count("成功轉入SE資料檔,檔名:" + incoming + "/" + se), 1u) << activityText;
  EXPECT_EQ(count("將變價檔移至FTP下載目錄中,檔名" + ftp + "/Update/" + pc), 2u) << activityText;
  EXPECT_EQ(ErrLog().find("fmAutoSend_ServiceWorking"), std::string::npos) << ErrLog();
}

// A download area so deep that no 255-byte name fits under it: the file is
// refused once with one line and stays; the day behind it is loaded.
TEST_F(PassFaultTest, ANameTooLongForWhereItGoesIsRefusedOnceAndTheFilesBehindAreLoaded) {
  std::string root = dir / "deep";
  while (root.size() + 201 < 3900) root += "/" + std::string(200, 'd');
  fs::create_directories(root);
  state.settings.FTPRoot = root;
  const std::string pc = "PC" + std::string(249, '9') + ".txt";
  Put(pc, "price\r\n");
  Put(seName, StoreFileBytes(DailyLines(store, day, 5, "A")));
  for (int pass = 1; pass <= 2; ++pass) RunReceivePass(state, hq, activity);

  EXPECT_EQ(Day(), "5/A");
  EXPECT_TRUE(Waiting(pc));
  const std::string line = "檔名過長,無法搬移檔案,不再轉入, 檔案: " + pc;
  const std::string trace = Trace();
  EXPECT_NE(trace.find(line), std::string::npos) << trace;
  EXPECT_EQ(trace.find(line), trace.rfind(line)) << trace;
  EXPECT_EQ(std::distance(fs::directory_iterator(root + "/Update"), fs::directory_iterator()), 0);
  EXPECT_EQ(ErrLog().find("fmAutoSend_ServiceWorking"), std::string::npos) << ErrLog();
}

// A plan row the server refuses (here a trigger's RAISE) is the order's
// fault, not the database's: the row is reported once, the rest of the
// plan is written and the file moves on; no later pass imports it again.
TEST_F(PassFaultTest, APlanRowATriggerRefusesIsReportedOnceAndTheFileIsNotImportedAgain) {
  Connection& db = *hq.get();
  const std::string refuse = "refuse_plan_" + store;
  db.Execute("INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID) VALUES ('" + store +
             "', '鮮奶油蛋糕', 1, 'F1'), ('" + store + "', '綠豆椪', 2, 'F1')");
  db.Execute("CREATE FUNCTION " + refuse +
             "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.StoreID = '" + store +
             "' AND NEW.ItemName = '綠豆椪' THEN RAISE EXCEPTION '工廠不收此品項'; END IF; "
             "RETURN NEW; END $$");
  db.Execute("CREATE TRIGGER " + refuse + " BEFORE INSERT ON PRODPLAN FOR EACH ROW EXECUTE " +
             "FUNCTION " + refuse + "()");
  Put(poName,
      StoreFileBytes({"TABLECSV_PO_H", "OrderNo,OrderType,StoreID,ShipDate",
                      "'" + orderNo + "','1','" + store + "',#2099/01/02#", "TABLECSV_PO_I",
                      "OrderNo,ListNo,TypeNo,ItemName,Qty", "'" + orderNo + "',1,1,'鮮奶油蛋糕',2",
                      "'" + orderNo + "',2,2,'綠豆椪',3"}));
  for (int pass = 1; pass <= 2; ++pass) RunReceivePass(state, hq, activity);
  db.Execute("DROP TRIGGER " + refuse + " ON PRODPLAN; DROP FUNCTION " + refuse + "()");

  EXPECT_FALSE(Waiting(poName));
  EXPECT_TRUE(fs::exists(ftp + "/" + store + "/" + poName));
  EXPECT_EQ(ImportLogRows(db, poName), 1) << Activity();
  EXPECT_NE(Activity().find("成功轉入PO訂單,檔名:" + poName), std::string::npos) << Activity();
  EXPECT_EQ(Scalar(db,
                   "SELECT count(*) FROM xxAPLOG WHERE ActionID = '產生配送資料' AND LogMsg = "
                   "'新增配送資料錯誤:" +
                       orderNo + "-2-綠豆椪'"),
            "1");
  EXPECT_EQ(
      Scalar(db, "SELECT string_agg(ItemName, ',') FROM PRODPLAN WHERE StoreID = '" + store + "'"),
      "鮮奶油蛋糕");
  db.Execute("DELETE FROM PRODPLAN WHERE StoreID = '" + store + "'");
  db.Execute("DELETE FROM ProdFSet WHERE StoreID = '" + store + "'");
}

// A name in CP950 bytes, as a Windows client uploads it: the file is found
// and moved by its bytes, and logged and stored as its text.
TEST_F(PassFaultTest, ANameInCp950BytesIsImportedAndLoggedAsItsText) {
  const std::string bytes = "PO" + orderNo + "_" + store + "\xA5\x78\xA5\x5F.txt";  // 台北
  const std::string text = "PO" + orderNo + "_" + store + "台北.txt";
  Put(bytes, StoreFileBytes(OrderLines(orderNo, store, kItemsA)));
  RunReceivePass(state, hq, activity);

  EXPECT_EQ(Order(), "1/2/鮮奶油蛋糕,綠豆椪");
  EXPECT_NE(Activity().find("成功轉入PO訂單,檔名:" + text), std::string::npos) << Activity();
  EXPECT_EQ(Scalar(*hq.get(),
                   "SELECT count(*) FROM xxAPLOG WHERE ActionID = '資料轉入' AND LogMsg "
                   "LIKE '%" +
                       text + "' AND Remark = '" + store + "台北'"),
            "1");
  EXPECT_FALSE(Waiting(bytes));
  EXPECT_TRUE(fs::exists(ftp + "/" + store + "台北/" + bytes));
  EXPECT_EQ(ErrLog(), "");
}

}  // namespace
}  // namespace tovrak::test
