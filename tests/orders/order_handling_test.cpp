// What a pass does with order and pick-up files: the messages it logs and
// the delivery plan of an imported order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "db/dialect.h"
#include "db/hq_connection.h"
#include "db/pass_context.h"
#include "orders/order_handling.h"
#include "orders_test_env.h"
#include "support/store_files.h"

namespace tovrak::test {
namespace {

class OrderHandlingTest : public OrdersTest {
 protected:
  std::string NewOrder() {
    static int counter = 0;
    const std::string order = "G" + std::to_string(::getpid()) + "x" + std::to_string(++counter);
    ordersToForget.push_back(order);
    return order;
  }
  PassFile pass;
};

TEST_F(OrderHandlingTest, ImportedOrderIsLoggedAsImportedEvenWhenItsPlanIsRefused) {
  const std::string order = NewOrder();
  // A store order shipping today: the plan is refused, the order is in.
  pass.name = "PO" + order + ".txt";
  WriteStoreFile(inDir + "/" + pass.name, {"TABLECSV_PO_H", "OrderNo,OrderType,ShipDate",
                                           "'" + order + "','1',#2024/01/31#"});
  HandlePO(Ctx(), pass);
  EXPECT_EQ(pass.message, "成功轉入PO訂單,檔名:" + pass.name);
  EXPECT_EQ(pass.orderNo, order);
  const std::string reason = "超過時限,無法更新,訂單號:" + order;
  EXPECT_EQ(APLog(order), Logged(Rows{{"產生配送檔", reason, "<none>"}}));
  EXPECT_NE(Trace().find(reason + ", 檔案:" + pass.name + "\r\n"), std::string::npos);
}

// A program ended while the plan is built must find the file again: it
// leaves the incoming directory only once the plan is done.
TEST_F(OrderHandlingTest, TheFileLeavesTheIncomingDirectoryOnlyAfterThePlan) {
  const std::string store = UniqueStoreID();
  const std::string order = "240131S" + store + "-1";
  ordersToForget.push_back(order);
  pass.name = "PO" + order + ".txt";
  WriteStoreFile(inDir + "/" + pass.name,
                 FillTemplate("store_order.txt",
                              {{"ORDERNO", order}, {"STORE", store}, {"STATUS", "新訂單"}}));
  struct Watcher : RecordingUi {
    void ProcessEvents() override {
      RecordingUi::ProcessEvents();
      // The plan lets events run once it has removed the old plan.
      if (hq->LastStatement().find("Delete from prodplan") != std::string::npos)
        inIncomingDuringPlan = std::filesystem::exists(file);
    }
    Connection* hq = nullptr;
    std::string file;
    std::optional<bool> inIncomingDuringPlan;
  } watcher;
  watcher.hq = hq.get();
  watcher.file = inDir + "/" + pass.name;
  SetUi(&watcher);
  HandlePO(Ctx(), pass);
  SetUi(&ui);

  EXPECT_EQ(pass.message, "成功轉入PO訂單,檔名:" + pass.name);
  EXPECT_EQ(watcher.inIncomingDuringPlan, std::optional<bool>(true));
  EXPECT_FALSE(std::filesystem::exists(watcher.file));
  EXPECT_TRUE(std::filesystem::exists(dir / store + "/" + pass.name));
}

TEST_F(OrderHandlingTest, NonStoreOrderNeedsNoPlanAndNoReport) {
  const std::string order = NewOrder();
  pass.name = "PO" + order + ".txt";
  WriteStoreFile(inDir + "/" + pass.name,
                 {"TABLECSV_PO_H", "OrderNo,OrderType", "'" + order + "','2'"});
  HandlePO(Ctx(), pass);
  EXPECT_EQ(pass.message, "成功轉入PO訂單,檔名:" + pass.name);
  EXPECT_TRUE(APLog(order).empty());
}

TEST_F(OrderHandlingTest, FailuresAreLoggedAndTraced) {
  const std::string order = NewOrder();
  pass.name = "PO" + order + ".txt";
  WriteStoreFile(inDir + "/" + pass.name, {"TABLECSV_PO_H"});
  HandlePO(Ctx(), pass);
  EXPECT_EQ(pass.message, "PO訂單轉入失敗, 檔名:" + pass.name);
  EXPECT_NE(Trace().find("PO訂單轉入失敗, 檔名:" + pass.name + "\r\n"), std::string::npos);

  pass.name = "PT_missing.txt";
  HandlePT(Ctx(), pass);
  EXPECT_EQ(pass.message, "PT訂單取貨檔轉入失敗, 檔名:PT_missing.txt");
  EXPECT_NE(Trace().find("PT訂單取貨檔轉入失敗, 檔名:PT_missing.txt\r\n"), std::string::npos);

  Exec(*hq.get(), "INSERT INTO PO_H (OrderNo) VALUES (" + QuotStr(order) + ")");
  pass.name = "PT" + order + ".txt";
  WriteStoreFile(inDir + "/" + pass.name, {"x"});
  HandlePT(Ctx(), pass);
  EXPECT_EQ(pass.message, "成功轉入PT訂單取貨檔,檔名:" + pass.name);
}

}  // namespace
}  // namespace tovrak::test
