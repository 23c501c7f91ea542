// The database server stopped in the middle of a pass and started again:
// what the pass had imported stays, the file cut short is undone whole, the
// files not yet reached wait in the incoming directory, and the pass after
// the restart reconnects and imports them. No row lost, none doubled.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/paths.h"
#include "cycle/service_working.h"
#include "db/db_test_env.h"
#include "db/hq_connection.h"
#include "e2e_env.h"
#include "private_cluster.h"
#include "service/receive_pass.h"
#include "shell/main_model.h"
#include "support/store_files.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;

// Lets the test act at the points where an importer lets window events run.
class HookedUi : public RecordingUi {
 public:
  void ProcessEvents() override {
    RecordingUi::ProcessEvents();
    if (onEvents) onEvents();
  }
  std::function<void()> onEvents;
};

struct OrderFile {
  std::string orderNo, store, name;
  std::vector<std::string> items;
};

using ServerRestartTest = DbTest;

TEST_F(ServerRestartTest, ServerStoppedMidPassLosesNoRowAndTheWaitingFilesFollowTheReconnect) {
  PrivateCluster cluster;
  ASSERT_TRUE(cluster.ok()) << "pg-start.sh did not start a cluster";
  HookedUi hooked;
  SetUi(&hooked);
  const std::string ftp = dir / "FTPDir", incoming = ftp + "/StoreDD";
  fs::create_directories(incoming);
  ServiceState state;
  MainModel model{state};
  model.ShowActivityOf(activity);
  state.settings.OrderDir = incoming;
  state.settings.DataSource = "127.0.0.1";
  state.settings.DBProvider = "POSTGRES";
  state.settings.DBPort = cluster.port();
  ASSERT_TRUE(ConnectServer(hq, state.settings, activity));

  const Day day = UniqueDay(4);
  std::vector<OrderFile> orders;
  const std::string stem = ShortUnique("R");  // the pass takes them in the order a, b, c
  for (char c : {'a', 'b', 'c'}) {
    const std::string no = stem + c, store = stem + "S" + c;
    orders.push_back(
        {no, store, "PO" + no + "_" + store + ".txt", {"鮮奶油蛋糕", "綠豆椪", "鳳梨酥"}});
  }
  const std::vector<std::string> seStores = {ShortUnique("D"), ShortUnique("D")};
  auto put = [&](const std::string& name, const std::vector<std::string>& lines) {
    Spit(incoming + "/" + name, StoreFileBytes(lines));
  };
  auto seName = [&](const std::string& store) { return "SE" + day.digits + "_" + store + ".txt"; };

  // The second order and the first store's day exist already, in an older version.
  put(orders[1].name, OrderLines(orders[1].orderNo, orders[1].store, {"芋泥蛋糕"}));
  put(seName(seStores[0]), DailyLines(seStores[0], day, 4, "A"));
  RunReceivePass(state, hq, activity);

  for (const auto& o : orders) put(o.name, OrderLines(o.orderNo, o.store, o.items));
  for (const auto& s : seStores) put(seName(s), DailyLines(s, day, 50, "B"));
  // The server goes down while the second order is being written.
  int events = 0;
  hooked.onEvents = [&] {
    if (state.pass.ImportFile == GetFileNameNoExt(orders[1].name) && ++events == 3) {
      hooked.onEvents = nullptr;
      ASSERT_TRUE(cluster.Stop());
    }
  };
  RunReceivePass(state, hq, activity);
  ASSERT_EQ(events, 3) << "the pass never reached the second order";
  std::vector<std::string> waiting;
  for (const auto& e : fs::directory_iterator(incoming))
    waiting.push_back(e.path().filename().string());
  std::sort(waiting.begin(), waiting.end());
  std::vector<std::string> expected = {orders[1].name, orders[2].name, seName(seStores[0]),
                                       seName(seStores[1])};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(waiting, expected) << "every file after the first must wait";

  ASSERT_TRUE(cluster.Start());
  RunReceivePass(state, hq, activity);  // the next pass reconnects

  auto zhq = OpenDatabase("ZHQ", cluster.port());
  for (const auto& o : orders) {
    SCOPED_TRACE(o.name);
    EXPECT_EQ(
        Scalar(*zhq, "SELECT (SELECT count(*) FROM PO_H WHERE OrderNo = '" + o.orderNo +
                         "') || '/' ||"
                         " string_agg(ItemName, ',' ORDER BY ListNo) FROM PO_I WHERE OrderNo = '" +
                         o.orderNo + "'"),
        "1/鮮奶油蛋糕,綠豆椪,鳳梨酥");
    EXPECT_TRUE(fs::exists(ftp + "/" + o.store + "/" + o.name));
  }
  for (const auto& s : seStores) {
    SCOPED_TRACE(s);
    EXPECT_EQ(Scalar(*zhq,
                     "SELECT count(DISTINCT CheckNo) || '/' || count(*) || '/' || "
                     "string_agg(DISTINCT left(CheckNo, 1), ',')"
                     " FROM OCHECK WHERE storeid = '" +
                         s + "' AND opdate = '" + day.iso + "'"),
              "50/50/B");
    EXPECT_TRUE(fs::exists(dir / "LOG/" + seName(s)));
  }
  EXPECT_TRUE(fs::is_empty(incoming));
  for (const auto& o : orders)
    EXPECT_FALSE(fs::exists(dir / o.name)) << "an order file left the pipeline";
}

}  // namespace
}  // namespace tovrak::test
