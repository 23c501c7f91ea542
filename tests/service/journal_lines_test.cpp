// The service's lines where systemd sends them to the journal: a priority
// that `journalctl -p` filters on and no time stamp of their own; anywhere
// else exactly as on a terminal. And what `systemctl status` says of it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "service/activity_fold.h"
#include "service/headless.h"
#include "service/journal_lines.h"
#include "service/service_state.h"

namespace tovrak {
namespace {

TEST(JournalLinesTest, FailuresAreErrorsLeaseChangesAndRetriedStartsWarnings) {
  struct Case {
    std::string type, message;
    int priority;
  };
  const Case activity[] = {
      {"資料轉入", "PO訂單轉入失敗, 檔名:PO240506S012-1.txt", kPriorityError},
      {"連線", "連線POS主機資料庫失敗!", kPriorityError},
      {"資料轉入", "成功轉入PO訂單,檔名:PO240506S012-1.txt", kPriorityInfo},
      {"START", "服務已啟動...(2024/5/6 上午 10:00:05)", kPriorityInfo},
      {"ShutDown", "*** Server ShutDown ***", kPriorityInfo},
      {"待命", "另一部主機正在接收此目錄的檔案,本機待命", kPriorityWarning},
      {"接手", "本機接手接收此目錄的檔案,目錄:/srv/FTPDir/StoreDD", kPriorityWarning},
      // A lease change that failed is a failure first.
      {"待命", "無法結束無回應主機的資料庫連線", kPriorityError},
  };
  // Each activity entry is rated from both its type and its message; the last case shows a failure
  // word winning over a lease-change type.
  for (const Case& c : activity)
    EXPECT_EQ(ActivityPriority(c.type, c.message), c.priority) << c.type << " " << c.message;

  const Case status[] = {
      {"", "自動啟動失敗,1分鐘後重試", kPriorityWarning},
      {"", "本作業30秒後自動啟動", kPriorityInfo},
      {"", "服務已暫停", kPriorityInfo},
      {"", "主機名稱不可以為空值", kPriorityError},
  };
  // Status captions carry no type, so only the message decides: a retried start is a warning, a
  // failed setting an error.
  for (const Case& c : status) EXPECT_EQ(StatusPriority(c.message), c.priority) << c.message;
}

// The folding printer's lines on a real file, with JOURNAL_STREAM naming
// that file, another one, or nothing.
TEST(JournalLinesTest, OnTheJournalALineHasItsPriorityAndNoTimeStampElsewhereItIsUnchanged) {
  std::FILE* out = std::tmpfile();
  std::FILE* other = std::tmpfile();
  ASSERT_TRUE(out && other);
  // Builds the "device:inode" form that systemd puts in JOURNAL_STREAM, from the inode of the
  // given open file.
  auto streamOf = [](std::FILE* f) {
    struct stat st;
    ::fstat(fileno(f), &st);
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  };
  struct Case {
    const char* what;
    std::string journalStream;  // "": unset
    std::string expected;
  };
  const std::string fail = "PO訂單轉入失敗, 檔名:PO240506S012-1.txt";
  const std::string ok = "成功轉入PO訂單,檔名:PO240506S007-1.txt";
  // Failures become "<3>" and successes "<6>", the syslog levels journald reads; the time stamp is
  // dropped.
  const std::string journal = "<3>資料轉入  " + fail + "\n<6>資料轉入  " + ok + "\n<3>資料轉入  " +
                              fail + " (重複 1 次,最後 10:00:09)\n";
  // Any other output keeps each entry's own time stamp in front of its type.
  const std::string plain =
      "2024/05/06 10:00:05  資料轉入  " + fail + "\n2024/05/06 10:00:06  資料轉入  " + ok +
      "\n2024/05/06 10:00:09  資料轉入  " + fail + " (重複 1 次,最後 10:00:09)\n";
  // Only a JOURNAL_STREAM naming `out` itself counts as the journal; another file's inode, or text
  // that is not a device and inode, prints plain.
  const Case cases[] = {
      {"the journal", streamOf(out), journal},
      {"no journal", "", plain},
      {"the journal on another stream", streamOf(other), plain},
      {"not a device and inode", "journal", plain},
  };
  for (const Case& c : cases) {
    if (c.journalStream.empty())
      ::unsetenv("JOURNAL_STREAM");
    else
      ::setenv("JOURNAL_STREAM", c.journalStream.c_str(), 1);
    // Truncating alone leaves the write position past the end, so the rewind is also needed for
    // each case to start at the file's beginning.
    ASSERT_EQ(::ftruncate(fileno(out), 0), 0);
    std::rewind(out);
    {
      FoldingPrinter printer(out);
      printer.Print({"2024/05/06 10:00:05", "資料轉入", fail});
      printer.Print({"2024/05/06 10:00:06", "資料轉入", ok});
      // The failure repeated at 10:00:09 comes out after the success, with a repeat count and its
      // last time appended.
      printer.Print({"2024/05/06 10:00:09", "資料轉入", fail});
      printer.PrintAll();
    }
    std::rewind(out);
    std::string printed;
    // The output is read byte by byte, so the UTF-8 text is compared exactly as written.
    for (int ch; (ch = std::fgetc(out)) != EOF;) printed += static_cast<char>(ch);
    EXPECT_EQ(printed, c.expected) << c.what;
  }
  ::unsetenv("JOURNAL_STREAM");
  std::fclose(out);
  std::fclose(other);
}

TEST(JournalLinesTest, TheStatusSaysTheLastPassAndItsFilesWhileRunningElseTheStatusText) {
  ServiceState state;
  state.status.caption = "服務已暫停";
  EXPECT_EQ(ServiceStatusText(state), "服務已暫停");
  state.running = true;
  // Before any check there is no last-check part, only the count of files waiting.
  EXPECT_EQ(ServiceStatusText(state), "執行中 待轉檔案 0");
  state.pass.LastCheckTime = "2026/12/13 10:00:05";
  state.pass.FileList = {{"PO261213S001-1.txt", 10}, {"PO261213S002-1.txt", 20}, {"a", 1}};
  state.busy = true;
  // While busy, the count is the pass's FileList size, three here.
  EXPECT_EQ(ServiceStatusText(state), "執行中 上次檢查 2026/12/13 10:00:05 待轉檔案 3");
  state.busy = false;
  state.pass.FileList.clear();
  state.filesWaiting = 2;  // counted as the pass ended
  // Once the pass is over, the count comes from filesWaiting instead of the cleared FileList.
  EXPECT_EQ(ServiceStatusText(state), "執行中 上次檢查 2026/12/13 10:00:05 待轉檔案 2");
  state.lease = LeaseState::Standby;
  // Standby outweighs running: the running text is no longer shown.
  EXPECT_EQ(ServiceStatusText(state), "待命 另一部主機處理中");
}

}  // namespace
}  // namespace tovrak
