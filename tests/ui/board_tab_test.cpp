// The "分店狀態" tab of the real main window on the offscreen platform:
// twenty stores fit the 800 x 536 window without scroll bars, the state
// shows in its colour, a click on a store filters the activity log, the
// counts per state, the search box and the header's sort, and the grid and
// chart growing with the window.
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "shell/main_model.h"
#include "support/basic_service_control.h"
#include "ui/board_tab.h"
#include "ui/fm_tovrak.h"
#include "ui/hour_chart.h"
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

  // The store ids of the rows as the grid shows them, top down.
  static QStringList ShownIDs(QTableWidget* table) {
    QStringList ids;
    for (int r = 0; r < table->rowCount(); ++r) ids << table->item(r, 0)->text().left(3);
    return ids;
  }

  // Twenty stores in every state: 005 010 015 020 failed; 001 sent
  // nothing; the other odd ones lack the daily data; the even ones are
  // complete. Orders differ so that the column sorts; 003 has a Latin name.
  static StoreBoard MixedStores() {
    StoreBoard board = TwentyStores();
    for (int i = 0; i < 20; ++i) board.rows[i].orders = ((i + 1) * 7) % 20;
    BoardStoreRow& silent = board.rows[0];
    silent.orders = silent.pickups = 0;
    silent.lastOrder = silent.lastPickup = "";
    silent.lastOkRow = silent.lastFailRow = 0;
    silent.lastFailure = silent.failureMessage = "";
    board.rows[2].storeName = "Taichung 門市";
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
    // The failure's cause where the eye is: on the store and on its state.
    QVERIFY(table->item(4, 1)->toolTip().contains("PO240131S005-12.txt"));
    QVERIFY(table->item(4, 0)->toolTip().contains("PO240131S005-12.txt"));
  }

  void summaryCountsAndSearch() {
    Program p;
    fmTovrak& w = *p.window;
    BoardTab* tab = w.boardTab();
    p.model.board.board = MixedStores();
    p.model.currentTab = 3;
    w.Refresh();
    const auto counts = [tab] {
      QStringList texts;
      for (QLabel* l : tab->lblBoardCount) texts << l->text();
      return texts;
    };
    const QStringList all{"全部到齊 8", "部分到達 7", "失敗 4", "尚未收到 1", "遲到 0"};
    QCOMPARE(counts(), all);
    // Beside the tabs' titles while the board is shown, and only then.
    QVERIFY(tab->summaryBar->isVisible());
    w.tabPage()->setCurrentIndex(0);
    QVERIFY(tab->summaryBar->isHidden());
    w.tabPage()->setCurrentIndex(3);
    QVERIFY(tab->summaryBar->isVisible());

    QTableWidget* table = tab->fgBoard;
    struct Case {
      const char* typed;
      QStringList shown;
    };
    const Case cases[] = {
        {"01", {"001", "010", "011", "012", "013", "014", "015", "016", "017", "018", "019"}},
        {" taiCHUNG ", {"003"}},  // a part of the name, either case, spaces ignored
        {"光復", QStringList{}},  // every other name: all but 003
        {"999", {}},
    };
    for (const Case& c : cases) {
      tab->txtBoardSearch->clear();
      // Typed key by key (Chinese as an input method would give it).
      for (QChar ch : QString::fromUtf8(c.typed))
        QTest::sendKeyEvent(QTest::Click, tab->txtBoardSearch, Qt::Key_unknown, QString(ch),
                            Qt::NoModifier);
      QCOMPARE(p.model.board.search, std::string(c.typed));
      if (std::string(c.typed) == "光復")
        QCOMPARE(table->rowCount(), 19);
      else
        QCOMPARE(ShownIDs(table), c.shown);
      QCOMPARE(counts(), all);  // the counts stay those of every store
    }
    // A click on a row found by the search picks that store.
    tab->txtBoardSearch->clear();
    QTest::keyClicks(tab->txtBoardSearch, "taichung");
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(0, 0)).center());
    QCOMPARE(p.model.board.activityStore, std::string("003"));
  }

  void headerClicksSortEachColumn() {
    Program p;
    fmTovrak& w = *p.window;
    p.model.board.board = MixedStores();
    p.model.currentTab = 3;
    w.Refresh();
    QTableWidget* table = w.boardTab()->fgBoard;
    QHeaderView* header = table->horizontalHeader();
    const auto clickHeader = [header](int column) {
      QTest::mouseClick(
          header->viewport(), Qt::LeftButton, {},
          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                 header->height() / 2));
    };
    // Each column: the first stores ascending, then descending; a third
    // click brings back the board's order. Equal rows keep that order.
    struct Case {
      int column;
      QStringList ascending, descending;
    };
    const Case cases[] = {
        {0, {"001", "002"}, {"020", "019"}},
        {1, {"005", "010", "015", "020", "001", "003"}, {"002", "004"}},  // trouble first
        {2, {"001", "020", "003"}, {"017", "014"}},  // orders: 0, 0, 1 ... 18, 19
        {4, {"001", "003"}, {"002", "004"}},         // the daily data missing first
    };
    for (const Case& c : cases) {
      clickHeader(c.column);
      QCOMPARE(ShownIDs(table).mid(0, c.ascending.size()), c.ascending);
      QCOMPARE(header->sortIndicatorSection(), c.column);
      clickHeader(c.column);
      QCOMPARE(ShownIDs(table).mid(0, c.descending.size()), c.descending);
      QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
      clickHeader(c.column);
      QCOMPARE(ShownIDs(table).mid(0, 3), (QStringList{"001", "002", "003"}));
    }
    // The sorted rows keep their own colour and click.
    clickHeader(1);
    QCOMPARE(table->item(0, 1)->background().color(), BoardTab::StateColor(BoardState::Failed));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(1, 0)).center());
    QCOMPARE(p.model.board.activityStore, std::string("010"));
  }

  void gridAndChartGrowWithTheWindow() {
    Program p;
    fmTovrak& w = *p.window;
    StoreBoard board = TwentyStores();
    for (BoardStoreRow r : TwentyStores().rows) {
      r.storeID = "1" + r.storeID.substr(1);
      board.rows.push_back(r);
    }
    p.model.board.board = board;
    p.model.currentTab = 3;
    w.Refresh();
    QCoreApplication::processEvents();
    QCOMPARE(w.minimumSize(), QSize(800, 536));
    QVERIFY(w.maximumWidth() > 1600 && w.maximumHeight() > 1200);
    QTableWidget* table = w.boardTab()->fgBoard;
    HourChart* chart = w.boardTab()->picHours;
    const int gridHeight = table->height(), chartHeight = chart->height();
    const int rowsSeen = table->rowAt(table->viewport()->height() - 1);

    w.resize(1280, 900);
    QCoreApplication::processEvents();
    QCOMPARE(w.size(), QSize(1280, 900));
    QVERIFY(table->height() > gridHeight + 200);
    QVERIFY(table->rowAt(table->viewport()->height() - 1) > rowsSeen + 10);
    QVERIFY(chart->height() > chartHeight + 60);
    QCOMPARE(table->width(), chart->width());
  }

  void chartTicks() {
    struct Case {
      int top, most;
      std::vector<int> ticks;
    };
    const Case cases[] = {
        {0, 4, {0, 1}},  // an empty day still has an axis
        {1, 4, {0, 1}},
        {5, 5, {0, 1, 2, 3, 4, 5}},
        {7, 3, {0, 2, 4, 6}},
        {22, 4, {0, 5, 10, 15, 20}},
        {22, 2, {0, 10, 20}},
        {22, 1, {0, 20}},
        {22, 0, {0, 20}},  // no room still shows a step
        {1234, 5, {0, 500, 1000}},
    };
    for (const Case& c : cases) QCOMPARE(AxisTicks(c.top, c.most), c.ticks);
    // Hour names every hour when wide, fewer when narrow, never crowded.
    QCOMPARE(HourLabelStep(48, 24), 1);
    QCOMPARE(HourLabelStep(27, 24), 2);
    QCOMPARE(HourLabelStep(10, 24), 4);
    QCOMPARE(HourLabelStep(1, 24), 12);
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
