// The status page of the real program after a pass over real store files:
// the page, its JSON, the metrics and the health check as a browser or a
// monitoring system reads them; a second program whose port is taken
// warns once and imports all the same.
#include <gtest/gtest.h>
#include <httplib.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "base/cp950.h"
#include "db/db_test_env.h"
#include "db/dialect.h"
#include "e2e_env.h"
#include "orders_test_env.h"
#include "real_program.h"
#include "support/free_port.h"
#include "support/store_files.h"
#include "support/test_env.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;

// Fetches a path and checks its status against `expected`, returning the body; with no answer it
// records a failure and returns an empty string, so the checks that follow fail instead of reading
// a missing response.
std::string Get(httplib::Client& client, const std::string& path, int expected = 200) {
  auto res = client.Get(path.c_str());
  if (!res) {
    ADD_FAILURE() << path << ": no answer";
    return "";
  }
  EXPECT_EQ(res->status, expected) << path << "\n" << res->body;
  return res->body;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(StatusPageEndToEndTest, AfterAPassThePageShowsTheRedAndTheLateStoreAndCountsTheFiles) {
  ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
  TempDir root;
  const std::string app = root / "app", incoming = root / "FTPDir/StoreDD";
  const std::string otherApp = root / "other", otherIncoming = root / "FTPDir/Other";
  for (const std::string& d : {app, incoming, otherApp, otherIncoming}) fs::create_directories(d);
  auto hq = OpenDatabase("ZHQ");
  // The process id keeps store IDs of parallel runs apart, e.g. pid 123456 gives W3456; the
  // suffixes g, f and l mark the good, the failing and the late store.
  const std::string stem = "W" + std::to_string(::getpid() % 10000);
  const std::string good = stem + "g", failing = stem + "f", late = stem + "l";
  // A name that is markup: the page must show it escaped, while the board's JSON carries it
  // unchanged.
  const std::string sneaky = "<script>alert(1)</script>";
  for (const auto& [id, name] :
       {std::pair{good, std::string("測試門市")}, std::pair{failing, std::string("測試門市")},
        std::pair{late, sneaky}})
    Exec(*hq, "INSERT INTO Store (StoreID, StoreName, CompNo) VALUES (" + QuotStr(id) + ", " +
                  QuotStr(name) + ", '')");
  const StoresCleanup cleanup{*hq, QuotStr(stem + "_")};

  // Writes an order file from the store_order.txt template and returns its name; e.g. store W3456g
  // with n "1" gives PO240131SW3456g-1.txt.
  const auto order = [&](const std::string& dir, const std::string& store, const std::string& n) {
    const std::string name = "PO240131S" + store + "-" + n + ".txt";
    WriteStoreFile(dir + "/" + name,
                   FillTemplate("store_order.txt", {{"ORDERNO", "240131S" + store + "-" + n},
                                                    {"STORE", store},
                                                    {"STATUS", "新訂單"}}));
    return name;
  };
  const std::string goodFile = order(incoming, good, "1");
  // Its first line names a table that does not exist, so the failing store gets a failed import.
  const std::string badFile = "PO240131S" + failing + "-1.txt";
  WriteStoreFile(incoming + "/" + badFile, {"TABLECSV_NoSuchTable", "a,b", "1,2"});
  // The second program's own file, in its own directory, so its import can be checked apart from
  // the first.
  const std::string otherFile = order(otherIncoming, good, "2");

  // `far` is the hour twelve hours from now, e.g. at 14:35 it is "02:00", handed to both programs'
  // configurations.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char far[8];
  std::snprintf(far, sizeof far, "%02d:00", (local.tm_hour + 12) % 24);

  // The page of this program; the other's port is held by someone else.
  const int port = FreeLoopbackPort();
  // The server only binds and never listens for requests; it holds the port so the second program
  // finds it taken.
  httplib::Server holder;
  // bind_to_any_port gives the bound port, or a negative value when binding fails, hence the
  // check.
  const int taken = holder.bind_to_any_port("127.0.0.1");
  ASSERT_GT(taken, 0);
  RealProgram program(app, "TovrakPage");
  program.WriteServiceIni(incoming, far,
                          {{"OrderDueTime", "00:00"}, {"StatusPort", std::to_string(port)}});
  RealProgram other(otherApp, "TovrakTaken", Build::Headless);
  other.WriteServiceIni(otherIncoming, far, {{"StatusPort", std::to_string(taken)}});
  program.Start();
  other.Start();

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(40, 0);
  // Listening from start-up on: before the service has started, not healthy.
  auto first = client.Get("/healthz");
  // Up to 100 retries 100 ms apart, about ten seconds, for the listener to come up.
  for (int i = 0; i < 100 && !first; ++i) {
    ::usleep(100000);
    first = client.Get("/healthz");
  }
  ASSERT_TRUE(first) << program.ErrorOutput();
  EXPECT_EQ(first->status, 503);
  // The only newline is the last character: the reason fits one line.
  EXPECT_EQ(first->body.find('\n'), first->body.size() - 1) << first->body;  // one line

  ASSERT_TRUE(program.WaitForOutput(
      {"成功轉入PO訂單,檔名:" + goodFile, "PO訂單轉入失敗, 檔名:" + badFile}, 120))
      << program.Output();
  ASSERT_TRUE(other.WaitForOutput({"成功轉入PO訂單,檔名:" + otherFile}, 120)) << other.Output();
  // The port in use: one warning line, and the service imported all the same.
  const std::string warning = "狀態頁未啟用: 無法在 127.0.0.1:" + std::to_string(taken);
  EXPECT_TRUE(Has(other.ErrorOutput(), warning)) << other.ErrorOutput();
  // The trace log is converted from CP950; a placeholder stands in when it is not valid CP950, so
  // the check fails with a readable message.
  const std::string trace = FromCp950(Slurp(other.TraceLog())).value_or("<not CP950>");
  EXPECT_TRUE(Has(trace, warning)) << trace;

  // The page: both stores in their states, the sneaky name as text only.
  const std::string page = Get(client, "/");
  EXPECT_TRUE(Has(page, failing)) << page;
  EXPECT_TRUE(Has(page, "失敗"));
  EXPECT_TRUE(Has(page, late));
  EXPECT_TRUE(Has(page, "遲到"));
  EXPECT_TRUE(Has(page, "&lt;script&gt;alert(1)&lt;/script&gt;"));
  // No raw "<script" anywhere, so the markup name never reaches the page unescaped.
  EXPECT_FALSE(Has(page, "<script"));
  EXPECT_FALSE(Has(page, "6039"));  // the password of the test login

  const std::string board = Get(client, "/api/board");
  // The failing store's entry must have, in this order, its id, any name, the state 失敗 and the key
  // failed.
  EXPECT_TRUE(std::regex_search(
      board, std::regex("\\{\"id\":\"" + failing + "\",\"name\":\"[^\"]*\",\"state\":\"失敗\"," +
                        "\"stateKey\":\"failed\"")))
      << board;
  EXPECT_TRUE(Has(board, "{\"id\":\"" + late + "\",\"name\":\"" + sneaky + "\"")) << board;
  EXPECT_TRUE(Has(board, "\"stateKey\":\"late\""));
  // A well-formed past day is echoed back; month 13 is refused with 400.
  EXPECT_TRUE(Has(Get(client, "/api/board?day=2000/01/01"), "\"day\":\"2000/01/01\""));
  Get(client, "/api/board?day=2000/13/01", 400);

  const std::string status = Get(client, "/api/status");
  for (const char* key : {"\"running\":true", "\"databaseUp\":true",
                          "\"passCount\":", "\"activity\":[", "\"lease\":"})
    EXPECT_TRUE(Has(status, key)) << key << "\n" << status;

  const std::string metrics = Get(client, "/metrics");
  EXPECT_TRUE(Has(metrics, "tovrak_files_total{kind=\"PO\",outcome=\"ok\"} 1\n")) << metrics;
  EXPECT_TRUE(Has(metrics, "tovrak_files_total{kind=\"PO\",outcome=\"failed\"} 1\n")) << metrics;
  EXPECT_TRUE(Has(metrics, "# HELP tovrak_files_total "));
  EXPECT_TRUE(Has(metrics, "tovrak_stores{state=\"failed\"}"));

  // Two health answers in a row are the same, with nothing imported between them.
  EXPECT_EQ(Get(client, "/healthz"), Get(client, "/healthz"));
  Get(client, "/nowhere", 404);
  EXPECT_EQ(program.Terminate(), 0);
  EXPECT_EQ(other.Terminate(), 0);
  // Once the programs have ended, nothing answers on the page's port.
  EXPECT_FALSE(client.Get("/healthz"));  // the listener ended with the program
}

}  // namespace
}  // namespace tovrak::test
