/*
 * Checks how incoming store files are listed and how their sizes are confirmed, against a real
 * directory. ListDirDDfiles fills state.pass.FileList with each accepted file's name and size, in
 * the order of its kinds. CheckFile then waits once on the test clock and compares sizes. The
 * fixture points settings.OrderDir at a fresh StoreDD directory, and Put writes files there. The
 * refusal test keeps one RefusedNames across several listings, so each refused entry is traced
 * only once while it stays.
 */
#include "cycle/file_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/cp950.h"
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
    state.settings.OrderDir = incoming;
  }
  // The default content "x" keeps the file non-empty, because empty files are never listed.
  void Put(const std::string& name, const std::string& bytes = "x") {
    Spit(incoming + "/" + name, bytes);
  }
  // Names come back in list order, so the tests also check the order of kinds and names.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const ListedFile& entry : state.pass.FileList) out.push_back(entry.name);
    return out;
  }
  std::string incoming;
  ServiceState state;
  MainModel model{state};
};

// PO files come first, ordered without regard to case (po001, PO003, PO123). PT, Cust, StoreMenu,
// PC, TC and SE follow. Names such as readme.txt, Pa.txt, p001.TXT and SE1.dat are not listed.
TEST_F(FileScanTest, ListsTheKindsInPatternOrderEachByNameWithoutRegardToCase) {
  for (const char* n :
       {"PT002.txt", "PO003.txt", "PC01.txt", "SE20240131_S001.txt", "StoreMenu.txt", "cust.TXT",
        "po001.TXT", "TC9.txt", "Pa.txt", "p001.TXT", "readme.txt", "SE1.dat"})
    Put(n);
  // Five bytes, so the third entry records size 5.
  Put("PO123.txt", "12345");
  ListDirDDfiles(incoming, state.pass.FileList, ui);
  EXPECT_EQ(Names(), (std::vector<std::string>{"po001.TXT", "PO003.txt", "PO123.txt", "PT002.txt",
                                               "cust.TXT", "StoreMenu.txt", "PC01.txt", "TC9.txt",
                                               "SE20240131_S001.txt"}));
  EXPECT_EQ(state.pass.FileList[2].size, 5);
  EXPECT_GE(ui.processEvents, 9 + 6);  // after every file and every pattern
}

// An empty file, a name starting with a dot and a directory named like a file are all left out.
TEST_F(FileScanTest, LeavesOutEmptyHiddenAndDirectoryEntries) {
  Put("PO005.txt", "");
  Put(".PO006.txt");
  std::filesystem::create_directory(incoming + "/PO007.txt");
  Put("PO008.txt");
  ListDirDDfiles(incoming, state.pass.FileList, ui);
  EXPECT_EQ(Names(), std::vector<std::string>{"PO008.txt"});
  EXPECT_TRUE(std::filesystem::exists(incoming + "/PO005.txt"));  // stays for later
}

// The stale "old" entry must go: both a missing directory and an empty path leave the list empty.
TEST_F(FileScanTest, MissingOrEmptyDirectoryGivesAnEmptyList) {
  state.pass.FileList.push_back({"old", 1});
  ListDirDDfiles(dir / "missing", state.pass.FileList, ui);
  EXPECT_EQ(state.pass.FileList.size(), 0u);
  ListDirDDfiles("", state.pass.FileList, ui);
  EXPECT_EQ(state.pass.FileList.size(), 0u);
}

// CheckFile sleeps once for 3000 ms, then drops every file whose size changed since the listing.
// Here PO002 grows during the wait.
TEST_F(FileScanTest, CheckFileDropsFilesThatGrewDuringTheWait) {
  Put("PO001.txt", "abc");
  Put("PO002.txt", "abc");
  Put("SE20240131_S1.txt", "abc");
  ListDirDDfiles(incoming, state.pass.FileList, ui);
  clock.onSleep = [&] { Put("PO002.txt", "abcdef"); };
  CheckFile(state.settings.OrderDir, state.pass.FileList, ui, clock);
  EXPECT_EQ(clock.sleeps, std::vector<long>{3000});
  EXPECT_EQ(Names(), (std::vector<std::string>{"PO001.txt", "SE20240131_S1.txt"}));
}

TEST_F(FileScanTest, CheckFileWithNothingListedDoesNotWait) {
  CheckFile(state.settings.OrderDir, state.pass.FileList, ui, clock);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(FileScanTest, CheckFileStopsAtAVanishedFileAndLogsIt) {
  Put("PO001.txt");
  Put("PO002.txt");
  Put("PO003.txt");
  ListDirDDfiles(incoming, state.pass.FileList, ui);
  // Both changes happen inside the single wait.
  clock.onSleep = [&] {
    std::filesystem::remove(incoming + "/PO002.txt");
    Put("PO001.txt", "grown");
  };
  CheckFile(state.settings.OrderDir, state.pass.FileList, ui, clock);
  // PO003 was checked; the check ended at PO002, which stays with PO001 unchecked.
  EXPECT_EQ(Names(), (std::vector<std::string>{"PO001.txt", "PO002.txt", "PO003.txt"}));
  // The vanished file is reported in the error log under fmTovrak_CheckFile.
  EXPECT_NE(test::Slurp(GlobalSettings.ErrFile).find("fmTovrak_CheckFile"), std::string::npos);
}

// Entries named like incoming files that the pass must not take stay where
// they are; each gets one trace line while it stays, however many passes
// list the directory, and no trace line holds a raw control character.
TEST_F(FileScanTest, RefusesLinksAndBadNamesWithOneTraceLineEachWhileTheyStay) {
  const std::string taipei = "PO\xA5\x78\xA5\x5F.txt";  // "PO台北.txt" from a Windows client
  // The links point at a file outside the incoming directory.
  Spit(dir / "secret.txt", "the service's own file");
  for (const char* link : {"PO001.txt", "SE20240131_S1.txt", "PC01.txt"})
    std::filesystem::create_symlink(dir / "secret.txt", incoming + "/" + link);
  // A FIFO named like an order file is neither listed nor traced.
  ASSERT_EQ(::mkfifo((incoming + "/PO002.txt").c_str(), 0644), 0);
  // A newline plus a forged trace prefix: the trace shows it as \x0A, so it cannot start a line of
  // its own.
  Put("PO003\n2024-01-31 13:45:07 => forged.txt");
  Put("PO\xFF\xFE.txt");
  // Big5 bytes form a valid name and are listed.
  Put(taipei);
  Put("PO004.txt");
  // The refusals follow the same kind order as the listing: PO names, then PC, then SE.
  const std::vector<std::string> refusals = {
      "檔案是符號連結,不轉入, 檔案: PO001.txt",
      "檔名含有控制字元,不轉入, 檔案: PO003\\x0A2024-01-31 13:45:07 => forged.txt",
      "檔名不是UTF-8或Big5文字,不轉入, 檔案: PO\\xFF\\xFE.txt",
      "檔案是符號連結,不轉入, 檔案: PC01.txt",
      "檔案是符號連結,不轉入, 檔案: SE20240131_S1.txt",
  };
  // This set lasts across passes and is what keeps each refusal to one trace line.
  RefusedNames refused;
  auto traceLines = [&] {
    std::vector<std::string> lines;
    // The trace log is stored as CP950 with CRLF line ends, and "?" stands in when it cannot be
    // decoded.
    const std::string text = FromCp950(test::Slurp(GlobalSettings.LogFile)).value_or("?");
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(text.substr(at, end - at));
    return lines;
  };
  // Three listings must give the same list and still only the five refusal lines.
  for (int pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE(pass);
    ListDirDDfiles(incoming, state.pass.FileList, ui, &refused);
    EXPECT_EQ(Names(), (std::vector<std::string>{"PO004.txt", taipei}));
    std::vector<std::string> expected;
    for (const std::string& r : refusals) expected.push_back("2024-01-31 13:45:07 => " + r);
    EXPECT_EQ(traceLines(), expected);
  }
  for (const char* name : {"PO001.txt", "PO002.txt", "PC01.txt", "SE20240131_S1.txt"})
    EXPECT_TRUE(std::filesystem::is_symlink(incoming + "/" + name) ||
                std::filesystem::is_fifo(incoming + "/" + name))
        << name;

  // A link taken away and put back is a new entry: it is reported again.
  std::filesystem::remove(incoming + "/PC01.txt");
  // One listing sees PC01 gone, so the next sees it as a new entry and adds one line.
  ListDirDDfiles(incoming, state.pass.FileList, ui, &refused);
  std::filesystem::create_symlink(dir / "secret.txt", incoming + "/PC01.txt");
  ListDirDDfiles(incoming, state.pass.FileList, ui, &refused);
  EXPECT_EQ(traceLines().size(), refusals.size() + 1);
}

}  // namespace
}  // namespace tovrak
