/*
 * Tests the status pages' escaping, health verdicts, HTML page, JSON documents and metrics text
 * against fixed sample snapshots. SampleStatus and SampleBoard build one service state and one
 * four-store board; each test copies and alters them, then checks the rendered text. JSON output
 * is checked by handing it to a real Python parser through JsonValues, which pipes text into a
 * shell command via RunWithInput. Metrics are read back one series at a time with Sample and, when
 * promtool is installed, validated by it too.
 */
#include "service/status_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tovrak {
namespace {

// Runs `command` with `input` on its standard input; its exit code and what it printed.
struct Ran {
  // Stays -1 when popen fails or the command did not exit normally, such as when a signal killed
  // it.
  int code = -1;
  std::string output;
};
Ran RunWithInput(const std::string& command, const std::string& input) {
  // The process id in the name keeps test processes running at the same time from writing into
  // each other's input file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("status_pages_" + std::to_string(::getpid()));
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before the command reads it.
  std::ofstream(file, std::ios::binary) << input;
  Ran run;
  // The path is single-quoted for the shell, and stderr is merged into stdout so error text lands
  // in output for failure messages.
  if (FILE* p = ::popen((command + " < '" + file.string() + "' 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) run.output.append(buffer, n);
    // pclose waits for the child and returns its wait status, which holds the exit code only when
    // the child exited normally.
    const int status = ::pclose(p);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Removed whether or not popen succeeded.
  std::filesystem::remove(file);
  return run;
}

// Parses JSON with Python and prints the value of each expression of
// `paths` over it (e.g. "d['stores'][0]['name']"), one line each, so the
// test compares what a real JSON reader sees.
std::vector<std::string> JsonValues(const std::string& json,
                                    const std::vector<std::string>& paths) {
  std::string list;
  // Each expression gets a trailing comma: {"d['a']", "d['b']"} becomes "d['a'],d['b'],", which is
  // a valid Python list body inside the brackets below.
  for (const std::string& path : paths) list += path + ",";
  // The program sits inside shell double quotes, so expressions must use single quotes.
  // ensure_ascii=False keeps Chinese text unescaped, and json.dumps' default ", " and ": "
  // separators are what the expected strings match.
  const Ran run = RunWithInput(
      "python3 -c \"import json,sys; d=json.load(sys.stdin); "
      "[print(json.dumps(v, ensure_ascii=False)) for v in [" +
          list + "]]\"",
      json);
  // A non-zero code means Python could not parse the JSON or evaluate an expression; its traceback
  // is shown.
  EXPECT_EQ(run.code, 0) << run.output;
  std::vector<std::string> values;
  size_t start = 0;
  // Splits on newlines; text after the last newline is dropped.
  for (size_t end; (end = run.output.find('\n', start)) != std::string::npos; start = end + 1)
    values.push_back(run.output.substr(start, end - start));
  // Pads with empty strings when Python printed fewer lines, so callers indexing by case never go
  // out of bounds, and trims any extra lines.
  values.resize(paths.size());
  return values;
}

// A row with only id and name set; every other field keeps its default.
BoardStoreRow Store(const std::string& id, const std::string& name) {
  BoardStoreRow r;
  r.storeID = id;
  r.storeName = name;
  return r;
}

// A board of four stores, read at 11:00: one red (a failure after its
// order), one late (due 10:00, no order), one green, one with nothing yet.
BoardRead SampleBoard() {
  StoreBoard board;
  board.day = {2026, 5, 6};
  BoardStoreRow green = Store("S001", "中山店");
  green.orders = 1;
  green.lastOrder = "2026/05/06 08:10:00";
  green.dailyLoaded = true;
  green.dailyTime = "2026/05/06 07:00:00";
  green.dailyFile = "SE_S001_20260505.txt";
  green.lastOkRow = 5;
  // A name that is markup, so the HTML must escape it while the JSON keeps it verbatim.
  BoardStoreRow red = Store("S002", "<script>alert(1)</script>");
  red.orders = 1;
  red.lastOrder = "2026/05/06 08:00:00";
  red.lastOkRow = 3;
  // The failure row is later than the last good row, which the board shows as red.
  red.lastFailRow = 9;
  red.lastFailure = "2026/05/06 09:30:00";
  // Quote and backslash check JSON string escaping; the cause's angle brackets check HTML
  // escaping.
  red.failureMessage = "PO訂單轉入失敗 檔名:PO_S002_\"x\"\\y.txt";
  red.failureCause = "Table不存在TableName = <b>";
  red.failedFiles = 2;
  BoardStoreRow late = Store("S003", "大安店");
  late.orderDue = "2026/05/06 10:00:00";  // as the board reads it: shown as 10:00
  late.late = true;
  BoardStoreRow nothing = Store("S004", "信義店");
  board.rows = {green, red, late, nothing};
  // The first number is the hour's count for the day and the second the count a week before, as
  // the JSON test reads hour 9 back as day 1, weekAgo 4.
  board.hours[8] = {3, 1};
  board.hours[9] = {1, 4};
  // An empty error string means the board was read; BoardJson turns it into null.
  return {board.day, board, "", "2026/05/06 11:00:00"};
}

StatusSnapshot SampleStatus() {
  StatusSnapshot s;
  s.publishedAt = "2026/05/06 11:00:01";
  // Monotonic times are in milliseconds: published at 100 s, last pass ended at 99 s, running
  // since 1 s.
  s.publishedMono = 100000;
  s.version = "1.2.3";
  s.running = true;
  s.lease = LeaseState::Active;
  s.databaseUp = true;
  s.lastPass = "2026/05/06 10:59:58";
  s.lastPassEndMono = 99000;
  s.runningSinceMono = 1000;
  s.passCount = 7;
  s.checkIntervalSeconds = 5;
  s.filesWaiting = 2;
  s.activity = {{"2026/05/06 10:59:58", "資料轉入", "成功轉入PO訂單檔名:PO_S001.txt", false},
                {"2026/05/06 10:59:59", "資料轉入", "PO訂單轉入失敗 檔名:<i>\"q\"\\.txt", true}};
  s.counts.files[{"PO", "ok"}] = 3;
  s.counts.files[{"PO", "failed"}] = 1;
  s.counts.rows["PO"] = 42;
  s.counts.lastImportOk = "2026/05/06 10:59:58";
  // Durations 0.05, 0.3 and 100 s make the metrics test's buckets: 1 at le 0.1, 2 at le 0.5 and le
  // 60, 3 at +Inf, sum 100.35.
  s.passSeconds.Add(0.05);
  s.passSeconds.Add(0.3);
  s.passSeconds.Add(100);
  // Set only so the tests can prove neither value reaches any page, JSON document or metrics text.
  s.settings.DBPassword = "Secr3tPw!";
  s.settings.DataSource = "HQHOST-SECRET";
  return s;
}

TEST(StatusEscapeTest, HtmlAndJsonEscapeEveryDangerousCharacter) {
  struct Case {
    std::string in, html, json;
  };
  const std::vector<Case> cases = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
       "<script>alert(1)</script>"},
      {"a&b \"q\" 'x'", "a&amp;b &quot;q&quot; &#39;x&#39;", "a&b \\\"q\\\" 'x'"},
      {"back\\slash", "back\\slash", "back\\\\slash"},
      {"tab\tnew\nline\x01", "tab\tnew\nline\x01", "tab\\u0009new\\u000aline\\u0001"},
      {"中文店名", "中文店名", "中文店名"},
      // A byte that is not UTF-8 (a CP950 byte left over) becomes U+FFFD.
      {"a\xA4\x40z", "a\xEF\xBF\xBD@z", "a\xEF\xBF\xBD@z"},
      {"cut\xE4\xB8", "cut\xEF\xBF\xBD\xEF\xBF\xBD", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlEscape(c.in), c.html) << c.in;
    EXPECT_EQ(JsonEscape(c.in), c.json) << c.in;
  }
}

TEST(StatusHealthTest, AnswersByStateDatabaseDirectoryAndPass) {
  // Checked 5 s apart: 3 intervals are 15 s.
  const StatusSnapshot base = SampleStatus();  // last pass ended at 99 s
  // A pass under way whose step (here the listing with its size check)
  // began at 200 s, with DBCommandTimeout 600: a step may run 1260 s.
  const auto passFrom200s = [](StatusSnapshot& s) {
    // The window for a running pass counts from passStepMono, not from the last pass's end.
    s.passRunning = true;
    s.passStepMono = 200000;
    s.passStepLimitSeconds = 1260;
  };
  struct Case {
    const char* what;
    std::function<void(StatusSnapshot&)> change;
    long long now;
    bool ok;
    std::string reason;
  };
  // Boundaries are inclusive: last pass end 99000 plus 15000 is 114000, still healthy, while
  // 114001 is 1 ms past and fails.
  const std::vector<Case> cases = {
      {"recent pass", [](StatusSnapshot&) {}, 110000, true, "正常"},
      {"just within 3 intervals", [](StatusSnapshot&) {}, 114000, true, "正常"},
      {"too long without a pass", [](StatusSnapshot&) {}, 114001, false, "超過15秒沒有完成檢查"},
      {"a pass running long after the last one ended", passFrom200s, 500000, true,
       "正常,檢查進行中"},
      {"a pass whose step runs to its limit", passFrom200s, 200000 + 1260000, true,
       "正常,檢查進行中"},
      {"a pass stuck in one step", passFrom200s, 200000 + 1260001, false,
       "檢查進行中,超過1260秒沒有進展"},
      {"no limit without a statement limit",
       [&](StatusSnapshot& s) {
         passFrom200s(s);
         // A limit of 0 turns off the stuck-step check, so even 90000 s later the pass counts as
         // healthy.
         s.passStepLimitSeconds = 0;
       },
       90000000, true, "正常,檢查進行中"},
      // The daily transfer holds the passes back, its minute waited out included.
      {"a transfer under way long after the last pass",
       [](StatusSnapshot& s) {
         // The transfer's window is the 1260 s step limit plus the minute it waits, 1320 s:
         // healthy at 200000+1320000 ms, failing 1 ms later.
         s.transferSinceMono = 200000;
         s.passStepLimitSeconds = 1260;
       },
       200000 + 1320000, true, "正常,轉入銷售中"},
      {"a transfer past its statements and its minute",
       [](StatusSnapshot& s) {
         s.transferSinceMono = 200000;
         s.passStepLimitSeconds = 1260;
       },
       200000 + 1320001, false, "轉入銷售進行中,超過1320秒沒有結束"},
      {"just after a transfer, before the next pass",
       [](StatusSnapshot& s) { s.lastTransferEndMono = 200000; }, 210000, true, "正常"},
      {"the directory missing while the database answers",
       [](StatusSnapshot& s) {
         s.lease = LeaseState::Unknown;
         // With the database answering, the missing directory is the reason, and its path is
         // shown.
         s.orderDirMissing = true;
         s.orderDir = "/srv/FTPDir/StoreDD";
       },
       100000, false, "接收目錄不存在: /srv/FTPDir/StoreDD"},
      {"the database down says so before the directory",
       [](StatusSnapshot& s) {
         s.lease = LeaseState::Unknown;
         s.orderDirMissing = true;
         // When both are wrong the database is named first; with no databaseProblem text the
         // reason has no colon suffix.
         s.databaseUp = false;
       },
       100000, false, "資料庫無法連線"},
      {"paused", [](StatusSnapshot& s) { s.running = false; }, 100000, false, "服務已暫停"},
      {"never started",
       [](StatusSnapshot& s) {
         // A default snapshot, published but never set running, reads as not started.
         s = StatusSnapshot{};
         s.publishedMono = 5000;
       },
       5000, false, "服務尚未啟動"},
      {"database gone",
       [](StatusSnapshot& s) {
         s.databaseUp = false;
         // The problem text follows the reason after a colon.
         s.databaseProblem = "HQ:5432 連線被拒";
       },
       100000, false, "資料庫無法連線: HQ:5432 連線被拒"},
      {"standby runs no passes", [](StatusSnapshot& s) { s.lease = LeaseState::Standby; }, 900000,
       true, "待命中,資料庫可連線"},
      {"standby without database",
       [](StatusSnapshot& s) {
         // Standby is healthy at 900000 ms without any recent pass, but only while the database
         // answers.
         s.lease = LeaseState::Standby;
         s.databaseUp = false;
       },
       100000, false, "資料庫無法連線"},
      {"started, no pass yet, in time",
       [](StatusSnapshot& s) {
         // -1 means no pass has ended yet, so the 15 s window counts from runningSinceMono: 215000
         // passes, 215001 fails.
         s.lastPassEndMono = -1;
         s.runningSinceMono = 200000;
       },
       215000, true, "正常"},
      {"started, no pass yet, too long",
       [](StatusSnapshot& s) {
         s.lastPassEndMono = -1;
         s.runningSinceMono = 200000;
       },
       215001, false, "超過15秒沒有完成檢查"},
      {"resumed after a long pause counts from the resume",
       [](StatusSnapshot& s) { s.runningSinceMono = 400000; }, 410000, true, "正常"},
      {"longer interval", [](StatusSnapshot& s) { s.checkIntervalSeconds = 60; }, 99000 + 181000,
       false, "超過180秒沒有完成檢查"},
  };
  for (const Case& c : cases) {
    // Each case alters its own copy of base, so no case's change leaks into the next.
    StatusSnapshot s = base;
    c.change(s);
    const Health h = HealthOf(&s, c.now);
    EXPECT_EQ(h.ok, c.ok) << c.what;
    EXPECT_EQ(h.reason, c.reason) << c.what;
  }
  // The step's limit follows the statements' own.
  for (const auto& [timeout, limit] :
       std::vector<std::pair<std::string, int>>{{"600", 1260}, {"30", 120}, {"", 1260}, {"0", 0}}) {
    Settings settings;
    settings.DBCommandTimeout = timeout;
    EXPECT_EQ(PassStepLimitSeconds(settings), limit) << timeout;
  }
  // A null snapshot is answered without dereferencing, as not started.
  const Health none = HealthOf(nullptr, 0);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.reason, "服務尚未啟動");
}

TEST(StatusPageTest, EscapesEveryValueAndNeverShowsSettings) {
  const StatusSnapshot s = SampleStatus();
  BoardRead board = SampleBoard();
  // The last argument becomes the page's refresh interval in seconds, as the next test checks with
  // 7.
  const std::string page = StatusPageHtml(s, board, 5);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("S002 &lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("(Table不存在TableName = &lt;b&gt;)"), std::string::npos);
  EXPECT_NE(page.find("檔名:&lt;i&gt;&quot;q&quot;\\.txt"), std::string::npos);
  // The activity message's <i> must appear only escaped.
  EXPECT_EQ(page.find("<i>"), std::string::npos);

  // A board that could not be read: its error, escaped, and the rest of the page.
  BoardRead failed{board.day, std::nullopt, "逾時 <b>&", "2026/05/06 11:00:00"};
  const std::string errorPage = StatusPageHtml(s, failed, 5);
  EXPECT_NE(errorPage.find("無法讀取分店狀態: 逾時 &lt;b&gt;&amp;"), std::string::npos);
  // The activity section and running state still render when the board failed.
  EXPECT_NE(errorPage.find("id=\"activity\""), std::string::npos);
  EXPECT_NE(errorPage.find("執行中"), std::string::npos);

  for (const std::string& text :
       {page, errorPage, StatusJson(s, 100000), BoardJson(board), MetricsText(s, board, 100000)}) {
    EXPECT_EQ(text.find("Secr3tPw"), std::string::npos);
    EXPECT_EQ(text.find("HQHOST-SECRET"), std::string::npos);
  }
}

TEST(StatusPageTest, ShowsTheBoardTroubleFirstInTheWindowsColours) {
  StatusSnapshot s = SampleStatus();
  // Standby makes the page show its standby wording.
  s.lease = LeaseState::Standby;
  const std::string page = StatusPageHtml(s, SampleBoard(), 7);
  for (const char* part : {"<html lang=\"zh-Hant\">",
                           "<meta charset=\"utf-8\">",
                           "name=\"viewport\"",
                           "<meta http-equiv=\"refresh\" content=\"7\">",
                           "class=\"scroll\"",
                           "<svg",
                           ".st-failed{background:#d72828;color:#ffffff}",
                           ".st-late{background:#8c46be;",
                           ".st-all{background:#3caa46;",
                           ".st-some{background:#ffbe00;color:#000000}",
                           ".st-nothing{background:#aaaaaa;",
                           "<li class=\"st-all\">全部到齊 1</li>",
                           "<li class=\"st-failed\">失敗 1</li>",
                           "<li class=\"st-late\">遲到 1</li>",
                           "<td class=\"state st-failed\">失敗</td>",
                           "<td class=\"state st-late\">遲到</td>",
                           "<td>1 (08:00)</td>",
                           "<td>10:00</td>",
                           "待命",
                           "上次檢查",
                           "2026/05/06 10:59:58",
                           "讀取時間 2026/05/06 11:00:00",
                           "狀態發布 2026/05/06 11:00:01",
                           "<li class=\"failure\"><span class=\"mark\">"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
  // Red, then late, then the rest by store id.
  const size_t red = page.find("<tr class=\"row-failed\">");
  const size_t late = page.find("<tr class=\"row-late\">");
  const size_t green = page.find("<tr class=\"row-all\">");
  const size_t nothing = page.find("<tr class=\"row-nothing\">");
  ASSERT_NE(red, std::string::npos);
  EXPECT_LT(red, late);
  EXPECT_LT(late, green);
  EXPECT_LT(green, nothing);
  // The activity newest first: the failure on top.
  EXPECT_LT(page.find("PO訂單轉入失敗"), page.find("成功轉入PO訂單"));
}

// The activity list's items as the page shows them, top first.
std::vector<std::string> ActivityItems(const std::string& page) {
  // Items are searched only between the list's opening tag and its first closing tag; find returns
  // npos past the end, which also ends the loop.
  const size_t from = page.find("<ol class=\"activity\">");
  const size_t to = page.find("</ol>", from);
  std::vector<std::string> items;
  if (from == std::string::npos || to == std::string::npos) return items;
  for (size_t at = page.find("<li", from); at < to; at = page.find("<li", at + 1))
    items.push_back(page.substr(at, page.find("</li>", at) + 5 - at));
  return items;
}

TEST(StatusPageTest, FoldsRepeatedActivityIntoOneLine) {
  // Failure lines carry this class and mark; other lines are a bare <li>.
  const std::string fail = "<li class=\"failure\"><span class=\"mark\">✖ 失敗</span> ";
  const ActivityLine retried{"2026/05/06 20:14:20", "資料轉入",
                             "PO訂單轉入失敗, 檔名:PO_S002-9.txt", true};
  const ActivityLine done{"2026/05/06 20:14:21", "資料轉入", "該檔案已轉過", false};
  // A copy of the line at another time, everything else kept.
  const auto at = [](ActivityLine line, const char* time) {
    line.time = std::string("2026/05/06 ") + time;
    return line;
  };
  struct Case {
    const char* what;
    std::vector<ActivityLine> activity;  // oldest first
    std::vector<std::string> shown;      // newest first
  };
  // Repeats fold into the line where the message first appeared, with the count of repeats and the
  // last time. A different outcome in between, another type, or a service START stops the folding,
  // and lines are shown newest first.
  const std::vector<Case> cases = {
      {"a failure retried every pass stays marked",
       {retried, at(retried, "20:14:25"), at(retried, "20:14:29"), at(retried, "20:14:33")},
       {fail + "2026/05/06 20:14:20 資料轉入 PO訂單轉入失敗, 檔名:PO_S002-9.txt (重複 3 次,最後 "
               "20:14:33)</li>"}},
      {"repeats of two messages folded apart, each where it first stood",
       {retried, done, at(retried, "20:14:25"), at(done, "20:14:26")},
       {"<li>2026/05/06 20:14:21 資料轉入 該檔案已轉過 (重複 1 次,最後 20:14:26)</li>",
        fail + "2026/05/06 20:14:20 資料轉入 PO訂單轉入失敗, 檔名:PO_S002-9.txt (重複 1 次,最後 "
               "20:14:25)</li>"}},
      {"a new outcome for the file is a line of its own",
       {retried,
        {"2026/05/06 20:14:25", "資料轉入", "成功轉入PO訂單,檔名:PO_S002-9.txt", false},
        at(retried, "20:14:30")},
       {fail + "2026/05/06 20:14:30 資料轉入 PO訂單轉入失敗, 檔名:PO_S002-9.txt</li>",
        "<li>2026/05/06 20:14:25 資料轉入 成功轉入PO訂單,檔名:PO_S002-9.txt</li>",
        fail + "2026/05/06 20:14:20 資料轉入 PO訂單轉入失敗, 檔名:PO_S002-9.txt</li>"}},
      {"the same message of another type is kept apart",
       {done, {"2026/05/06 20:14:22", "錯誤", "該檔案已轉過", false}},
       {"<li>2026/05/06 20:14:22 錯誤 該檔案已轉過</li>",
        "<li>2026/05/06 20:14:21 資料轉入 該檔案已轉過</li>"}},
      {"a start of the service begins afresh",
       {done, {"2026/05/06 20:15:00", "START", "服務已啟動", false}, at(done, "20:15:05")},
       {"<li>2026/05/06 20:15:05 資料轉入 該檔案已轉過</li>",
        "<li>2026/05/06 20:15:00 START 服務已啟動</li>",
        "<li>2026/05/06 20:14:21 資料轉入 該檔案已轉過</li>"}},
  };
  for (const Case& c : cases) {
    StatusSnapshot s = SampleStatus();
    s.activity = c.activity;
    const std::string page = StatusPageHtml(s, SampleBoard(), 5);
    EXPECT_EQ(ActivityItems(page), c.shown) << c.what;
    // Only the page folds: the JSON keeps every line.
    EXPECT_EQ(JsonValues(StatusJson(s, 100000), {"len(d['activity'])"})[0],
              std::to_string(c.activity.size()))
        << c.what;
  }
}

TEST(StatusJsonTest, ParsesWithTheShapesAndValuesGiven) {
  const StatusSnapshot s = SampleStatus();
  const BoardRead board = SampleBoard();
  const std::string boardJson = BoardJson(board);
  const std::string statusJson = StatusJson(s, 103500);
  struct Case {
    // Held by reference so cases can be grouped by which document they address, by comparing
    // addresses below.
    const std::string& json;
    std::string path, expected;
  };
  // The JSON orders stores as the page does. At now 103500 with the last pass ended at 99000, 4.5
  // s shows as 4.
  const std::vector<Case> cases = {
      {boardJson, "d['day']", "\"2026/05/06\""},
      {boardJson, "d['error']", "null"},
      {boardJson, "d['summary']",
       "{\"全部到齊\": 1, \"部分到達\": 0, \"失敗\": 1, \"尚未收到\": 1, \"遲到\": 1}"},
      {boardJson, "[x['id'] for x in d['stores']]", "[\"S002\", \"S003\", \"S001\", \"S004\"]"},
      {boardJson, "d['stores'][0]['name']", "\"<script>alert(1)</script>\""},
      {boardJson, "d['stores'][0]['failureMessage']",
       "\"PO訂單轉入失敗 檔名:PO_S002_\\\"x\\\"\\\\y.txt\""},
      {boardJson,
       "[d['stores'][0]['state'], d['stores'][0]['stateKey'], d['stores'][0]['failedFiles']]",
       "[\"失敗\", \"failed\", 2]"},
      {boardJson,
       "[d['stores'][1]['stateKey'], d['stores'][1]['orderDue'], d['stores'][1]['late']]",
       "[\"late\", \"2026/05/06 10:00:00\", true]"},
      {boardJson, "[len(d['hours']), d['hours'][9]]",
       "[24, {\"hour\": 9, \"day\": 1, \"weekAgo\": 4}]"},
      {statusJson, "[d['running'], d['passRunning'], d['lease'], d['databaseUp']]",
       "[true, false, \"active\", true]"},
      {statusJson, "[d['lastPass'], d['secondsSinceLastPass'], d['passCount'], d['filesWaiting']]",
       "[\"2026/05/06 10:59:58\", 4, 7, 2]"},
      {statusJson, "d['health']", "{\"ok\": true, \"reason\": \"正常\"}"},
      {statusJson, "d['activity'][1]",
       "{\"time\": \"2026/05/06 10:59:59\", \"type\": \"資料轉入\", \"message\": "
       "\"PO訂單轉入失敗 檔名:<i>\\\"q\\\"\\\\.txt\", \"failure\": true}"},
  };
  // One Python run per document with all its expressions; values come back in case order, so k
  // walks them in step.
  for (const std::string* json : {&boardJson, &statusJson}) {
    std::vector<std::string> paths;
    for (const Case& c : cases)
      if (&c.json == json) paths.push_back(c.path);
    const std::vector<std::string> values = JsonValues(*json, paths);
    size_t k = 0;
    for (const Case& c : cases)
      if (&c.json == json) {
        EXPECT_EQ(values[k++], c.expected) << c.path;
      }
  }

  // A board that could not be read and a service with no pass yet.
  const BoardRead failed{board.day, std::nullopt, "逾時 \"x\"", "2026/05/06 11:00:00"};
  // A failed board gives its error as a string and an empty store list.
  EXPECT_EQ(JsonValues(BoardJson(failed), {"[d['error'], d['stores']]"})[0],
            "[\"逾時 \\\"x\\\"\", []]");
  StatusSnapshot fresh;
  // A fresh snapshot gives null for the last pass and its age, and lease unknown.
  EXPECT_EQ(JsonValues(StatusJson(fresh, 0),
                       {"[d['lastPass'], d['secondsSinceLastPass'], d['lease']]"})[0],
            "[null, null, \"unknown\"]");
}

// The value of the one sample `series` in the metrics; -1 when absent.
double Sample(const std::string& metrics, const std::string& series) {
  // The leading newline and trailing space make the match exact on the full series with labels, so
  // a series on the very first line is never found.
  const size_t at = metrics.find("\n" + series + " ");
  if (at == std::string::npos) return -1;
  // The 2 skips the newline and the space before the value.
  return std::stod(metrics.substr(at + series.size() + 2));
}

TEST(StatusMetricsTest, CountsInTheTextFormat) {
  StatusSnapshot s = SampleStatus();
  s.counts.files[{"PO\"\\\n", "ok"}] = 1;  // a kind that would break the format unescaped
  const std::string metrics = MetricsText(s, SampleBoard(), 100000);
  struct Case {
    std::string series;
    double value;
  };
  // SE skipped has no count in the sample, yet the series must be present with value 0.
  const std::vector<Case> cases = {
      {"tovrak_files_total{kind=\"PO\",outcome=\"ok\"}", 3},
      {"tovrak_files_total{kind=\"PO\",outcome=\"failed\"}", 1},
      {"tovrak_files_total{kind=\"SE\",outcome=\"skipped\"}", 0},
      {"tovrak_files_total{kind=\"PO\\\"\\\\\\n\",outcome=\"ok\"}", 1},
      {"tovrak_rows_loaded_total{kind=\"PO\"}", 42},
      {"tovrak_pass_duration_seconds_bucket{le=\"0.1\"}", 1},
      {"tovrak_pass_duration_seconds_bucket{le=\"0.5\"}", 2},
      {"tovrak_pass_duration_seconds_bucket{le=\"60\"}", 2},
      {"tovrak_pass_duration_seconds_bucket{le=\"+Inf\"}", 3},
      {"tovrak_pass_duration_seconds_count", 3},
      {"tovrak_pass_duration_seconds_sum", 100.35},
      {"tovrak_last_import_success_timestamp_seconds",
       static_cast<double>(DateTime{2026, 5, 6, 10, 59, 58}.ToTimeT())},
      {"tovrak_last_pass_timestamp_seconds",
       static_cast<double>(DateTime{2026, 5, 6, 10, 59, 58}.ToTimeT())},
      {"tovrak_files_waiting", 2},
      {"tovrak_lease{state=\"active\"}", 1},
      {"tovrak_lease{state=\"standby\"}", 0},
      {"tovrak_database_up", 1},
      {"tovrak_order_dir_up", 1},
      {"tovrak_running", 1},
      {"tovrak_board_up", 1},
      {"tovrak_stores{state=\"failed\"}", 1},
      {"tovrak_stores{state=\"late\"}", 1},
      {"tovrak_stores{state=\"some\"}", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Sample(metrics, c.series), c.value) << c.series;

  // No board today: no store counts, the board down; no pass or import yet: 0.
  const BoardRead failed{{2026, 5, 6}, std::nullopt, "x", ""};
  // An empty snapshot, no board and now 0: no store counts, board down, zero timestamps, lease
  // unknown.
  const std::string down = MetricsText(StatusSnapshot{}, failed, 0);
  EXPECT_EQ(Sample(down, "tovrak_board_up"), 0);
  EXPECT_EQ(down.find("\ntovrak_stores{"), std::string::npos);
  EXPECT_EQ(Sample(down, "tovrak_last_pass_timestamp_seconds"), 0);
  EXPECT_EQ(Sample(down, "tovrak_lease{state=\"unknown\"}"), 1);
  StatusSnapshot noDir = SampleStatus();
  noDir.orderDirMissing = true;
  EXPECT_EQ(Sample(MetricsText(noDir, SampleBoard(), 100000), "tovrak_order_dir_up"), 0);

  // The checks above have already run when promtool is missing; only its format validation is
  // skipped.
  if (access("/usr/bin/promtool", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/promtool";
  for (const std::string& text : {metrics, down}) {
    // promtool reads the metrics text from stdin and exits non-zero on any format error.
    const Ran run = RunWithInput("/usr/bin/promtool check metrics", text);
    EXPECT_EQ(run.code, 0) << run.output << "\n" << text;
  }
}

}  // namespace
}  // namespace tovrak
