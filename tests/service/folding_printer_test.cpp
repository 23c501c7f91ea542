// The terminal's activity lines: a repeated outcome printed once, then its
// count when it changes, stops, goes on for long, or the program ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "service/activity_fold.h"

namespace tovrak {
namespace {

// The same file's failure and its later success, a second file's failure and a plain repeated
// notice.
const std::string kFailA = "PO訂單轉入失敗, 檔名:PO240506S012-1.txt";
const std::string kOkA = "成功轉入PO訂單,檔名:PO240506S012-1.txt";
const std::string kFailB = "PT訂單取貨檔轉入失敗, 檔名:PT240506S007-1.txt";
const std::string kDone = "該檔案已轉過";

// One entry of type 資料轉入 at a time of 2024/05/06, or a look at the
// counts due then ("due"), or the program's end ("end").
struct Step {
  // The time is given without the date and is prefixed with 2024/05/06 by Printed.
  std::string time, message;
};

// Feeds the steps to a FoldingPrinter writing to memory and returns the printed lines. The printer
// lives in an inner scope so that it is gone before the stream is closed and read.
std::vector<std::string> Printed(const std::vector<Step>& steps) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  {
    FoldingPrinter printer(out);
    for (const Step& s : steps) {
      const std::string time = "2024/05/06 " + s.time;
      if (s.message == "due")
        printer.PrintDue(time);
      else if (s.message == "end")
        printer.PrintAll();
      else
        printer.Print({time, "資料轉入", s.message});
    }
  }
  std::fclose(out);
  std::vector<std::string> lines;
  std::string all(text, size), line;
  std::free(text);
  for (char c : all)
    if (c == '\n') {
      // "2024/05/06 " is 11 characters, so substr(11) leaves the time onward. Text after the last
      // newline is never added as a line.
      lines.push_back(line.substr(11));  // the date off
      line.clear();
    } else {
      line += c;
    }
  return lines;
}

// A failure every minute from `from` for `minutes` minutes.
std::vector<Step> EveryMinute(int fromHour, int fromMinute, int minutes, const std::string& msg) {
  std::vector<Step> steps;
  for (int m = 0; m < minutes; ++m) {
    // Minutes since midnight wrap at 24 hours. For example, 8,0,66 ends at 545 minutes, which is
    // 09:05.
    const int at = fromHour * 60 + fromMinute + m;
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:00", at / 60 % 24, at % 60);
    steps.push_back({time, msg});
  }
  return steps;
}

TEST(FoldingPrinterTest, ARepeatedOutcomeIsPrintedOnceThenItsCount) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> lines;
  };
  std::vector<Step> hour = EveryMinute(8, 0, 66, kFailA);  // 08:00 .. 09:05
  hour.push_back({"09:05:30", "end"});
  std::vector<Step> fixed = EveryMinute(8, 0, 5, kFailA);
  fixed.push_back({"08:05:00", kOkA});
  // In the hourly case 08:01 to 08:30 counts 30, 08:31 to 09:00 counts 30 more, and the 5 left are
  // printed at the end. In the quiet case the count from 08:02 is printed once by 08:12, and 08:13
  // prints nothing more. In the interleaved case kFailB's count comes last, at the end.
  const std::vector<Case> cases = {
      {"the file imported at last: the count, then the new outcome",
       fixed,
       {"08:00:00  資料轉入  " + kFailA,
        "08:04:00  資料轉入  " + kFailA + " (重複 4 次,最後 08:04:00)",
        "08:05:00  資料轉入  " + kOkA}},
      {"the repetition stopped: its count once it was quiet ten minutes",
       {{"08:00:00", kDone},
        {"08:01:00", kDone},
        {"08:02:00", kDone},
        {"08:05:00", "due"},
        {"08:12:00", "due"},
        {"08:13:00", "due"}},
       {"08:00:00  資料轉入  " + kDone,
        "08:02:00  資料轉入  " + kDone + " (重複 2 次,最後 08:02:00)"}},
      {"still failing: its count every half hour, the rest at the end",
       hour,
       {"08:00:00  資料轉入  " + kFailA,
        "08:30:00  資料轉入  " + kFailA + " (重複 30 次,最後 08:30:00)",
        "09:00:00  資料轉入  " + kFailA + " (重複 30 次,最後 09:00:00)",
        "09:05:00  資料轉入  " + kFailA + " (重複 5 次,最後 09:05:00)"}},
      {"two files interleaved",
       {{"08:00:00", kFailA},
        {"08:00:01", kFailB},
        {"08:01:00", kFailA},
        {"08:01:01", kFailB},
        {"08:02:00", kOkA},
        {"08:02:01", "end"}},
       {"08:00:00  資料轉入  " + kFailA, "08:00:01  資料轉入  " + kFailB,
        "08:01:00  資料轉入  " + kFailA + " (重複 1 次,最後 08:01:00)",
        "08:02:00  資料轉入  " + kOkA,
        "08:01:01  資料轉入  " + kFailB + " (重複 1 次,最後 08:01:01)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Printed(c.steps), c.lines);
  }
}

}  // namespace
}  // namespace tovrak
