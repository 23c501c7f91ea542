// Faults met by the real receive pass on the test server: a file still
// being written, a file that cannot be read, bytes that are not CP950, a
// backup directory that cannot be made. Whatever happens, no order and no
// store day is lost, half-loaded or doubled, and no file disappears.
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
#include "shell/main_model.h"
#include "shell/receive_pass.h"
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
    model.settings.OrderDir = incoming;
    model.ShowActivityOf(activity);
    PointAtTestServer(model.settings);
    ASSERT_TRUE(ConnectServer(hq, model.settings, activity));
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

  MainModel model;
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
  RunReceivePass(model, hq, activity);
  EXPECT_EQ(Order(), "0/0/");
  EXPECT_EQ(Day(), "0/");
  EXPECT_TRUE(Waiting(poName));
  EXPECT_TRUE(Waiting(seName));
  EXPECT_EQ(Activity(), "");

  RunReceivePass(model, hq, activity);
  ExpectImportedAndMoved("1/3/芋泥蛋糕,鳳梨酥,綠豆椪", "8/B");
}

TEST_F(PassFaultTest, AFileThatCannotBeReadKeepsTheOldRowsAndWaits) {
  PutVersion('A');
  RunReceivePass(model, hq, activity);
  ASSERT_EQ(Order(), "1/2/鮮奶油蛋糕,綠豆椪");
  PutVersion('B');
  ::chmod((incoming + "/" + poName).c_str(), 0);
  ::chmod((incoming + "/" + seName).c_str(), 0);
  {
    NoFileOverride asAnyUser;
    ASSERT_FALSE(Readable(incoming + "/" + poName))
        << "the test cannot make a file unreadable here";
    RunReceivePass(model, hq, activity);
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
  RunReceivePass(model, hq, activity);
  ExpectImportedAndMoved("1/3/芋泥蛋糕,鳳梨酥,綠豆椪", "8/B");
}

TEST_F(PassFaultTest, BytesThatAreNotCp950FailTheFileAtTheirLineAndTheFileStays) {
  PutVersion('A');
  RunReceivePass(model, hq, activity);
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
  RunReceivePass(model, hq, activity);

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
    RunReceivePass(model, hq, activity);
    EXPECT_EQ(Order(), "1/2/鮮奶油蛋糕,綠豆椪");
    EXPECT_EQ(Day(), "5/A");
    EXPECT_EQ(Slurp(incoming + "/" + poName), poBytes);
    EXPECT_EQ(Slurp(incoming + "/" + seName), seBytes);
  }
  EXPECT_NE(Activity().find("成功轉入PO訂單,檔名:" + poName), std::string::npos) << Activity();

  for (const std::string& blocked : {ftp + "/" + store, ftp + "/LOG", dir / "LOG"})
    fs::remove(blocked);
  RunReceivePass(model, hq, activity);
  ExpectImportedAndMoved("1/2/鮮奶油蛋糕,綠豆椪", "5/A");
  EXPECT_EQ(Slurp(ftp + "/" + store + "/" + poName), poBytes);
  EXPECT_EQ(Slurp(dir / "LOG/" + seName), seBytes);
}

}  // namespace
}  // namespace tovrak::test
