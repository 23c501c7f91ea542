#include "cycle/file_scan.h"

#include <gtest/gtest.h>

#include "base/global_settings.h"
#include "base/logs.h"
#include "shell/main_model.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

using test::Spit;

class FileScanTest : public test::ProgramDirTest {
 protected:
  void SetUp() override {
    ProgramDirTest::SetUp();
    incoming = dir / "StoreDD";
    std::filesystem::create_directory(incoming);
    model.settings.OrderDir = incoming;
  }
  void Put(const std::string& name, const std::string& bytes = "x") {
    Spit(incoming + "/" + name, bytes);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int r = 0; r < model.pass.FileList.Rows(); ++r)
      out.push_back(model.pass.FileList.TextMatrix(r, 0));
    return out;
  }
  std::string incoming;
  MainModel model;
};

TEST_F(FileScanTest, ListsTheKindsInPatternOrderEachByNameWithoutRegardToCase) {
  for (const char* n :
       {"PT002.txt", "PO003.txt", "PC01.txt", "SE20240131_S001.txt", "StoreMenu.txt", "cust.TXT",
        "po001.TXT", "TC9.txt", "Pa.txt", "p001.TXT", "readme.txt", "SE1.dat"})
    Put(n);
  Put("PO123.txt", "12345");
  ListDirDDfiles(incoming, model.pass.FileList);
  EXPECT_EQ(Names(), (std::vector<std::string>{"po001.TXT", "PO003.txt", "PO123.txt", "PT002.txt",
                                               "cust.TXT", "StoreMenu.txt", "PC01.txt", "TC9.txt",
                                               "SE20240131_S001.txt"}));
  EXPECT_EQ(model.pass.FileList.TextMatrix(2, 1), "5");
  EXPECT_GE(ui.processEvents, 9 + 6);  // after every file and every pattern
}

TEST_F(FileScanTest, LeavesOutEmptyHiddenAndDirectoryEntries) {
  Put("PO005.txt", "");
  Put(".PO006.txt");
  std::filesystem::create_directory(incoming + "/PO007.txt");
  Put("PO008.txt");
  ListDirDDfiles(incoming, model.pass.FileList);
  EXPECT_EQ(Names(), std::vector<std::string>{"PO008.txt"});
  EXPECT_TRUE(std::filesystem::exists(incoming + "/PO005.txt"));  // stays for later
}

TEST_F(FileScanTest, MissingOrEmptyDirectoryGivesAnEmptyList) {
  model.pass.FileList.AddItem("old\t1");
  ListDirDDfiles(dir / "missing", model.pass.FileList);
  EXPECT_EQ(model.pass.FileList.Rows(), 0);
  ListDirDDfiles("", model.pass.FileList);
  EXPECT_EQ(model.pass.FileList.Rows(), 0);
}

TEST_F(FileScanTest, CheckFileDropsFilesThatGrewDuringTheWait) {
  Put("PO001.txt", "abc");
  Put("PO002.txt", "abc");
  Put("SE20240131_S1.txt", "abc");
  ListDirDDfiles(incoming, model.pass.FileList);
  clock.onSleep = [&] { Put("PO002.txt", "abcdef"); };
  CheckFile(model.settings.OrderDir, model.pass.FileList);
  EXPECT_EQ(clock.sleeps, std::vector<long>{3000});
  EXPECT_EQ(Names(), (std::vector<std::string>{"PO001.txt", "SE20240131_S1.txt"}));
}

TEST_F(FileScanTest, CheckFileWithNothingListedDoesNotWait) {
  CheckFile(model.settings.OrderDir, model.pass.FileList);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(FileScanTest, CheckFileStopsAtAVanishedFileAndLogsIt) {
  Put("PO001.txt");
  Put("PO002.txt");
  Put("PO003.txt");
  ListDirDDfiles(incoming, model.pass.FileList);
  clock.onSleep = [&] {
    std::filesystem::remove(incoming + "/PO002.txt");
    Put("PO001.txt", "grown");
  };
  CheckFile(model.settings.OrderDir, model.pass.FileList);
  // PO003 was checked; the check ended at PO002, which stays with PO001 unchecked.
  EXPECT_EQ(Names(), (std::vector<std::string>{"PO001.txt", "PO002.txt", "PO003.txt"}));
  EXPECT_NE(test::Slurp(GlobalSettings.ErrFile).find("fmTovrak_CheckFile"), std::string::npos);
}

}  // namespace
}  // namespace tovrak
