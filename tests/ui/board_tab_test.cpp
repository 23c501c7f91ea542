// The "分店狀態" tab of the real main window on the offscreen platform:
// twenty stores fit the 800 x 536 window without scroll bars, the state
// shows in its colour, and a click on a store filters the activity log.
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "shell/main_model.h"
#include "support/basic_service_control.h"
#include "ui/board_tab.h"
#include "ui/fm_tovrak.h"
#include "ui/status_tab.h"
#include "ui/status_widgets.h"
#include "ui_test_support.h"

namespace tovrak {

class BoardTabTest : public QObject {
  Q_OBJECT

  struct Program {
    Program() {
      model.ShowActivityOf(activity);
      window = std::make_unique<fmTovrak>(model, service, [] { return false; });
      window->Form_Load();
      window->showNormal();
    }
    ActivityLog activity;
    ServiceState state;
    MainModel model{state};
    test::BasicServiceControl service{state};
    std::unique_ptr<fmTovrak> window;
  };

  // Twenty stores with the longest texts a row shows.
  static StoreBoard TwentyStores() {
    StoreBoard board;
    board.day = {2024, 1, 31, 0, 0, 0};
    for (int i = 1; i <= 20; ++i) {
      BoardStoreRow r;
      char id[8];
      std::snprintf(id, sizeof id, "%03d", i);
      r.storeID = id;
      r.storeName = "新竹光復門市";
      r.orders = 12;
      r.lastOrder = "2024/01/31 13:45:07";
      r.pickups = 3;
      r.lastPickup = "2024/01/31 11:02:00";
      r.dailyLoaded = i % 2 == 0;
      r.dailyTime = "2024/02/01 07:30:12";
      r.dailyFile = "SE20240131_" + r.storeID + ".txt";
      r.lastFailure = "2024/01/31 12:00:00";
      r.failureMessage = "PO訂單轉入失敗 檔名:PO240131S" + r.storeID + "-12.txt";
      r.lastOkRow = 10;
      r.lastFailRow = i % 5 == 0 ? 11 : 9;
      board.rows.push_back(r);
    }
    board.hours[8] = {30, 25};
    return board;
  }

 private slots:
  void init() { env_ = std::make_unique<test::ProgramDir>(); }
  void cleanup() { env_.reset(); }

  void twentyStoresFitWithoutScrollBars() {
    Program p;
    fmTovrak& w = *p.window;
    QCOMPARE(w.tabPage()->count(), 4);
    QCOMPARE(w.tabPage()->tabText(3), QString("分店狀態"));
    p.model.board.board = TwentyStores();
    p.model.currentTab = 3;
    w.Refresh();
    QCoreApplication::processEvents();
    QCOMPARE(w.size(), QSize(800, 536));
    QTableWidget* table = w.boardTab()->fgBoard;
    QCOMPARE(table->rowCount(), 20);
    QVERIFY(!table->verticalScrollBar()->isVisible());
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    QVERIFY(table->rowViewportPosition(19) + table->rowHeight(19) <= table->viewport()->height());
    QVERIFY(w.boardTab()->picHours->isVisible());
    QVERIFY(w.boardTab()->picHours->height() >= w.boardTab()->picHours->minimumHeight());
    // Store 005 failed after its last success: red; 002 has orders and its daily data: green.
    QCOMPARE(table->item(4, 1)->text(), QString("失敗"));
    QCOMPARE(table->item(4, 1)->background().color(), BoardTab::StateColor(BoardState::Failed));
    QCOMPARE(table->item(1, 1)->background().color(), BoardTab::StateColor(BoardState::All));
    QCOMPARE(table->item(0, 1)->background().color(), BoardTab::StateColor(BoardState::Some));
  }

  void clickingAStoreFiltersTheActivity() {
    Program p;
    fmTovrak& w = *p.window;
    p.model.board.board = TwentyStores();
    p.activity.Write("START", "服務已啟動...(2024/01/31 08:00:00)");
    p.activity.Write("資料轉入", "成功轉入PO訂單,檔名:PO240131S002-1.txt");
    p.activity.Write("資料轉入", "成功轉入SE資料檔,檔名:/srv/StoreDD/SE20240130_003.txt");
    p.model.currentTab = 3;
    w.Refresh();
    QCoreApplication::processEvents();
    QTableWidget* table = w.boardTab()->fgBoard;
    StatusTab* st = w.statusTab();
    const auto shown = [st] {
      QStringList messages;
      for (int r = 0; r < st->fgSysLog->model()->rowCount(); ++r)
        if (!st->fgSysLog->isRowHidden(r))
          messages << st->fgSysLog->model()->index(r, 2).data().toString();
      return messages;
    };
    const auto click = [table](int row) {
      QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                        table->visualRect(table->model()->index(row, 0)).center());
    };

    click(2);  // store 003
    QCOMPARE(p.model.board.activityStore, std::string("003"));
    QCOMPARE(shown(), QStringList{"成功轉入SE資料檔,檔名:/srv/StoreDD/SE20240130_003.txt"});
    QVERIFY(!st->lblActivityStore->isHidden());
    QVERIFY(!w.boardTab()->cmdShowAllActivity->isHidden());
    // A new entry of another store stays hidden while the filter holds.
    p.activity.Write("資料轉入", "成功轉入PT訂單取貨檔,檔名:PT240130S001-1.txt");
    w.Refresh();
    QCOMPARE(shown().size(), 1);

    click(2);  // the same store again: everything shows
    QCOMPARE(shown().size(), 4);
    QVERIFY(st->lblActivityStore->isHidden());

    click(1);
    QCOMPARE(shown(), QStringList{"成功轉入PO訂單,檔名:PO240131S002-1.txt"});
    QTest::mouseClick(w.boardTab()->cmdShowAllActivity, Qt::LeftButton);
    QCOMPARE(shown().size(), 4);
    QVERIFY(w.boardTab()->cmdShowAllActivity->isHidden());
  }

 private:
  std::unique_ptr<test::ProgramDir> env_;
};

}  // namespace tovrak

QTEST_MAIN(tovrak::BoardTabTest)
#include "board_tab_test.moc"
