// The real window running the real service against the test server: an
// error box raised inside a pass while the service runs, and the store
// board read while the service's work is due or under way.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "base/date_format.h"
#include "base/global_settings.h"
#include "db/connection.h"
#include "db/db_test_env.h"
#include "db/headquarters.h"
#include "service/scheduler.h"
#include "shell/board_page.h"
#include "shell/dialog_port.h"
#include "shell/main_model.h"
#include "support/scripted_dialogs.h"
#include "support/store_files.h"
#include "ui/board_tab.h"
#include "ui/fm_tovrak.h"
#include "ui/status_tab.h"
#include "ui_test_support.h"

namespace tovrak {

namespace {

std::unique_ptr<Connection> OpenZHQ() {
  auto conn = std::make_unique<Connection>();
  conn->SetConnectionString(test::TestConnString(test::Backend::Libpq));
  conn->Open();
  return conn;
}

std::vector<QMessageBox*> OpenBoxes() {
  std::vector<QMessageBox*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes.push_back(box);
  return boxes;
}

// The real UI without the sound.
struct SilentUi : QtUi {
  void Beep() override {}
};

}  // namespace

class ServiceWindowTest : public QObject {
  Q_OBJECT

  // The program as main() puts it together: the scheduler with the
  // program's own routines, the board reader and the window.
  struct Program {
    explicit Program(const std::string& incoming) {
      model.ShowActivityOf(activity);
      activity.Subscribe([this](const ActivityEntry& e) { messages.push_back(e.message); });
      window = std::make_unique<fmTovrak>(model, scheduler, [] { return false; });
      window->SetBoardControl(&board);
      window->Form_Load();
      window->showNormal();
      // After the load, which reads the settings file.
      test::PointAtTestServer(state.settings);
      state.settings.OrderDir = incoming;
      state.settings.CheckInterval = "0";  // a pass at every tick
    }
    void Start() {
      QTest::mouseClick(window->statusTab()->cmdStart, Qt::LeftButton);
      QVERIFY(window->Timer1()->isActive());
    }
    bool Logged(const std::string& message) const {
      return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    ActivityLog activity;
    Headquarters hq;
    ServiceState state;
    MainModel model{state};
    Scheduler scheduler{state, hq, activity};
    BoardControl board{model, hq};
    std::unique_ptr<fmTovrak> window;
    std::vector<std::string> messages;
  };

  static std::string ErrLog() { return test::Slurp(GlobalSettings.ErrFile); }

 private slots:
  void init() {
    QVERIFY2(!test::TestPgPort().empty(), "start the test server with scripts/pg-start.sh");
    env_ = std::make_unique<test::ProgramDir>();
    incoming_ = env_->dir / "StoreDD";
    std::filesystem::create_directory(incoming_);
    admin_ = OpenZHQ();
  }
  void cleanup() {
    admin_.reset();
    env_.reset();
  }

  // A refused delivery-plan row raises its box in the middle of a pass:
  // the box stays open while later ticks import the next file, and that
  // file's refusal shows in the same box.
  void aRefusedPlanRowLeavesOneBoxOpenWhileThePassesGoOn() {
    const std::string tag = std::to_string(::getpid() % 10000);
    const std::string schema = "uiwtest_" + tag, store = "W" + tag + "a";
    std::string sql = "CREATE SCHEMA " + schema + ";";
    for (const char* t : {"Store", "PRODPLAN", "ProdFSet", "xxAPLOG"})
      sql += "CREATE TABLE " + schema + "." + t + " (LIKE public." + t + " INCLUDING ALL);";
    // The plan refuses every row of this item.
    sql += "ALTER TABLE " + schema + ".PRODPLAN ADD CHECK (ItemName <> '鮮奶油蛋糕');";
    sql += "INSERT INTO " + schema + ".Store (StoreID, StoreName, CompNo) VALUES ('" + store +
           "', '門市', '');";
    sql += "INSERT INTO " + schema + ".ProdFSet (StoreID, ItemName, TypeNO, FactoryID) VALUES ('" +
           store + "', '鮮奶油蛋糕', 1, 'F1');";
    admin_->Execute(sql);
    struct Cleanup {
      Connection& admin;
      std::string schema, store;
      ~Cleanup() {
        admin.Execute("DROP SCHEMA " + schema + " CASCADE");
        for (const char* t : {"PO_I", "PO_H"})
          admin.Execute(std::string("DELETE FROM ") + t + " WHERE StoreID = '" + store + "'");
      }
    } cleanup{*admin_, schema, store};
    const auto order = [&](int n) {
      const std::string orderNo = "240131S" + store + "-" + std::to_string(n);
      test::WriteStoreFile(
          incoming_ + "/PO" + orderNo + ".txt",
          test::FillTemplate("store_order.txt",
                             {{"ORDERNO", orderNo}, {"STORE", store}, {"STATUS", "新訂單"}}));
      return "成功轉入PO訂單,檔名:PO" + orderNo + ".txt";
    };

    SilentUi ui;
    SetUi(&ui);
    Program p(incoming_);
    p.Start();
    p.hq.get()->Execute("SET search_path = " + schema + ", public");
    const std::string first = order(1);
    std::string second;

    // Watches from a timer, so that it also runs inside a box that waits;
    // a box still open at the deadline is closed, so nothing hangs.
    size_t mostBoxes = 0;
    bool seen = false;
    QString title, text;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
      const auto boxes = OpenBoxes();
      mostBoxes = std::max(mostBoxes, boxes.size());
      if (clock.elapsed() > 20000) {
        for (QMessageBox* b : boxes) b->close();
        return;
      }
      if (boxes.empty()) return;
      if (second.empty()) second = order(2);  // for a later pass
      if (!seen && p.Logged(first) && p.Logged(second)) {
        seen = true;
        title = boxes[0]->windowTitle();
        text = boxes[0]->text();
      }
    });
    watch.start(50);
    QTRY_VERIFY_WITH_TIMEOUT(seen, 30000);
    watch.stop();

    QCOMPARE(mostBoxes, size_t(1));
    QCOMPARE(title, QString("自動接收服務 (2)"));
    QVERIFY2(text.contains("處理程序: (ADD_PRODPLAN)"), qPrintable(text));
    // Answered, the box goes; the next refusal opens a new one.
    OpenBoxes().at(0)->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(OpenBoxes().empty());
    const std::string third = order(3);
    QTRY_VERIFY_WITH_TIMEOUT(p.Logged(third), 10000);
    QCOMPARE(OpenBoxes().size(), size_t(1));
    QCOMPARE(OpenBoxes()[0]->windowTitle(), QString("自動接收服務"));
    OpenBoxes()[0]->close();
    p.window.reset();
    SetUi(&env_->ui);
  }

  // The board's query made to wait by a lock on a table it reads, while
  // ticks fall due: no pass runs inside it, so none meets a busy connection.
  void aBoardQueryThatWaitsLetsNoPassIn() {
    // A file makes every pass ask the database first.
    test::WriteStoreFile(incoming_ + "/PC001.txt", {"price change"});
    Program p(incoming_);
    p.Start();
    QTRY_VERIFY(p.state.passCount >= 2);

    admin_->BeginTrans();
    admin_->Execute("LOCK TABLE Store IN ACCESS EXCLUSIVE MODE");
    const long before = p.state.passCount;
    long inside = -1;
    QTimer::singleShot(2500, [&] {
      inside = p.state.passCount - before;
      admin_->RollbackTrans();
    });
    QTest::mouseClick(p.window->boardTab()->cmdBoardRefresh, Qt::LeftButton);
    QCOMPARE(inside, 0L);
    QCOMPARE(p.model.board.message, std::string());
    QVERIFY(p.model.board.loaded);
    const std::string errors = ErrLog();
    QVERIFY2(errors.find("fmVadaZU_ConnectServer") == std::string::npos, errors.c_str());
    QVERIFY2(errors.find("3711") == std::string::npos, errors.c_str());
    // The passes go on after it.
    QTRY_VERIFY(p.state.passCount > before);
    QVERIFY(env_->ui.warnings.empty());
  }

  // A click on "重新整理" while the re-transfer's transaction is open, with
  // the board's table locked past the statement limit: the transfer's rows
  // are all there afterwards.
  void aBoardRefreshDuringTheTransferLeavesItsTransactionAlone() {
    const DateTime d = DateTime{2051, 1, 1}.AddDays(static_cast<int>(::getpid() % 20000));
    const std::string day = FormatDate(d, "YYYY/MM/DD"), order = "U" + std::to_string(::getpid());
    admin_->Execute("INSERT INTO PO_H (OrderNo, ShipDate, ShipTerm, Status, StoreID) VALUES ('" +
                    order + "', '" + day + "', '2', '', 'A1')");
    for (const char* item : {"蛋糕", "餅"})
      admin_->Execute(
          "INSERT INTO PO_I (OrderNo, ShipDate, StoreID, ItemName, ItemCode, KPType, ItemType, "
          "Price, PriceType, PriceCap, Qty, Amt) VALUES ('" +
          order + "', '" + day + "', 'A1', '" + item +
          "', 'C1', 'K1', '1', 100, '1', '大', 2, 200)");
    struct Cleanup {
      Connection& admin;
      std::string day;
      ~Cleanup() {
        for (const char* t :
             {"ORDERSUM WHERE OPDate", "PO_I WHERE ShipDate", "PO_H WHERE ShipDate"})
          admin.Execute(std::string("DELETE FROM ") + t + " = '" + day + "'");
      }
    } cleanup{*admin_, day};

    test::ScriptedDialogs dialogs;
    SetDialogs(&dialogs);
    Program p(incoming_);
    p.state.settings.DBCommandTimeout = "2";
    p.Start();
    QTest::mouseClick(p.window->statusTab()->cmdStop,
                      Qt::LeftButton);  // the re-transfer waits for it

    bool clicked = false;
    env_->ui.beforeEvents = [&] {
      if (clicked || !p.hq.get()->InTransaction()) return;
      clicked = true;
      admin_->BeginTrans();
      admin_->Execute("LOCK TABLE Store IN ACCESS EXCLUSIVE MODE");
      QTest::mouseClick(p.window->boardTab()->cmdBoardRefresh, Qt::LeftButton);
      admin_->RollbackTrans();
    };
    dialogs.setNextDate(d);
    dialogs.setNextConfirm(true);
    QTest::mouseClick(p.window->statusTab()->cmdWriteOrderByDate, Qt::LeftButton);
    env_->ui.beforeEvents = nullptr;
    SetDialogs(nullptr);

    QVERIFY(clicked);
    QCOMPARE(admin_->Execute("SELECT count(*) FROM ORDERSUM WHERE OPDate = '" + day + "'").Text(0),
             std::string("2"));
    QVERIFY(p.Logged("已將" + day + "的訂貨資料轉入銷售檔,總件數為:4,筆數為:2"));
    QVERIFY(env_->ui.warnings.empty());
    QCOMPARE(p.model.board.message, std::string("服務作業中,完成後更新"));
  }

 private:
  std::unique_ptr<test::ProgramDir> env_;
  std::string incoming_;
  std::unique_ptr<Connection> admin_;
};

}  // namespace tovrak

QTEST_MAIN(tovrak::ServiceWindowTest)
#include "service_window_test.moc"
