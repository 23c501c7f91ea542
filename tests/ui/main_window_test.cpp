// The real main window on the offscreen platform: its looks, its commands
// and the tray rules, with the stand-in service and scripted dialogs.
#include <QApplication>
#include <QColor>
#include <QMessageBox>
#include <QTest>
#include <filesystem>

#include "base/global_settings.h"
#include "base/ini.h"
#include "shell/dialog_port.h"
#include "shell/main_model.h"
#include "support/basic_service_control.h"
#include "support/scripted_dialogs.h"
#include "ui/date_picker.h"
#include "ui/fm_tovrak.h"
#include "ui/qt_dialogs.h"
#include "ui/settings_tab.h"
#include "ui/status_tab.h"
#include "ui/status_widgets.h"
#include "ui_test_support.h"

namespace tovrak {

class MainWindowTest : public QObject {
  Q_OBJECT

  // One program start: files, model, service, dialogs and the window.
  struct Program {
    explicit Program(bool trayHost, bool hideForm = false) : tray(trayHost) {
      if (hideForm) WriteINI(GlobalSettings.IniFile, "Param", "HideForm", "Y");
      SetDialogs(&dialogs);
      model.ShowActivityOf(activity);
      window = std::make_unique<fmTovrak>(model, service, [this] { return tray; });
      window->onExit = [this] { ++exits; };
      window->Form_Load();
    }
    ~Program() { SetDialogs(nullptr); }
    test::ScriptedDialogs dialogs;
    ActivityLog activity;
    ServiceState state;
    MainModel model{state};
    test::BasicServiceControl service{state};
    std::unique_ptr<fmTovrak> window;
    int exits = 0;
    bool tray;  // whether the desktop offers a tray right now
  };

  static bool Shown(QWidget* w) { return w->isVisible(); }

 private slots:
  void init() { env_ = std::make_unique<test::ProgramDir>(); }
  void cleanup() { env_.reset(); }

  void stoppedAndRunningLooks() {
    Program p(false);
    p.window->show();
    fmTovrak& w = *p.window;
    StatusTab* st = w.statusTab();
    SettingsTab* se = w.settingsTab();
    QCOMPARE(w.size(), QSize(800, 536));
    QCOMPARE(w.tabPage()->tabText(0), QString("系統狀態"));
    QCOMPARE(w.tabPage()->tabText(1), QString("設定"));
    QCOMPARE(w.tabPage()->tabText(2), QString("其它"));
    QCOMPARE(w.lblHead(2)->text(), QString("2024/01/31"));
    QCOMPARE(w.elaMsg()->text(), QString("本作業30秒後自動啟動"));
    QCOMPARE(env_->ui.beeps, 2);
    QCOMPARE(st->fgSysLog->model()->headerData(2, Qt::Horizontal).toString(), QString("訊息"));
    QVERIFY(w.TimerStart()->isActive());
    QCOMPARE(w.TimerStart()->interval(), 30000);
    QVERIFY(!w.Timer1()->isActive());

    auto stopped = [&](bool yes) {
      QCOMPARE(Shown(st->cmdStart), yes);
      QCOMPARE(Shown(st->cmdStop), !yes);
      // Green while it runs, red while stopped; amber only in a pass.
      QCOMPARE(Shown(st->shpGo), !yes);
      QVERIFY(!Shown(st->shpWait));
      QCOMPARE(Shown(st->shpError), yes);
      for (QPushButton* b : {se->cmdSeconds, se->cmdDataSource, se->cmdBackupDir, se->cmdPOTime})
        QCOMPARE(b->isEnabled(), yes);
      for (QWidget* c :
           {static_cast<QWidget*>(se->txtOrderDir), static_cast<QWidget*>(se->cmdSetFTPRoot),
            static_cast<QWidget*>(se->chkHideInTray), static_cast<QWidget*>(se->optDBProvider[0]),
            static_cast<QWidget*>(st->cmdWriteOrderByDate)})
        QVERIFY(c->isEnabled());
    };
    stopped(true);

    // The start timer fires: running look, first tab, the tick runs.
    w.tabPage()->setCurrentIndex(1);
    w.TimerStart_Timer();
    stopped(false);
    QCOMPARE(w.tabPage()->currentIndex(), 0);
    QVERIFY(!w.TimerStart()->isActive());
    QVERIFY(w.Timer1()->isActive());
    QCOMPARE(w.Timer1()->interval(), 1000);

    QTest::mouseClick(st->cmdStop, Qt::LeftButton);
    stopped(true);
    QVERIFY(!w.Timer1()->isActive());
    QTest::mouseClick(st->cmdStart, Qt::LeftButton);
    stopped(false);
  }

  void reTransferRefusesUntilPausedAfterAStart() {
    Program p(false);
    p.window->show();
    StatusTab* st = p.window->statusTab();
    QTest::mouseClick(st->cmdWriteOrderByDate, Qt::LeftButton);
    QCOMPARE(p.window->elaMsg()->text(), QString("請先啟動服務"));
    QTest::mouseClick(st->cmdStart, Qt::LeftButton);
    QTest::mouseClick(st->cmdWriteOrderByDate, Qt::LeftButton);
    QCOMPARE(p.window->elaMsg()->text(), QString("請先暫停本服務"));
    QVERIFY(p.dialogs.pickDates.empty());
    QTest::mouseClick(st->cmdStop, Qt::LeftButton);
    QTest::mouseClick(st->cmdWriteOrderByDate, Qt::LeftButton);
    QCOMPARE(p.dialogs.pickDates.size(), size_t(1));
  }

  // The real date picker under an ROC Calendar: the transfer is handed the
  // picked day in the form it reads, while the picker shows the ROC year.
  void reTransferHandsThePickedDayUnderAnyCalendar() {
    struct RecordingService : test::BasicServiceControl {
      using test::BasicServiceControl::BasicServiceControl;
      void TransferOrdersOf(const std::string& date) override { transfers.push_back(date); }
      std::vector<std::string> transfers;
    };
    ServiceState state;
    MainModel model{state};
    RecordingService service{state};
    fmTovrak window(model, service, [] { return false; });
    QtDialogs dialogs(&window);
    SetDialogs(&dialogs);
    window.Form_Load();
    window.show();
    GlobalSettings.Calendar = "CC/MM/DD";
    QTest::mouseClick(window.statusTab()->cmdStart, Qt::LeftButton);
    QTest::mouseClick(window.statusTab()->cmdStop, Qt::LeftButton);
    test::WhileModal([&] {
      QCOMPARE(dialogs.fgDate()->Label1->text(), QString("113年 1月"));
      dialogs.fgDate()->fgCal_Click(1, 5);  // Friday 5 January 2024
    });
    // The question that follows the picked day is answered yes.
    QString question;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        question = box->text();
        box->button(QMessageBox::Yes)->click();
      }
    });
    answer.start(20);
    QTest::mouseClick(window.statusTab()->cmdWriteOrderByDate, Qt::LeftButton);
    answer.stop();
    SetDialogs(nullptr);
    QCOMPARE(question, QString("確定要重轉 2024/01/05 的銷售?"));
    QCOMPARE(service.transfers.size(), size_t(1));
    QCOMPARE(QString::fromStdString(service.transfers[0]), QString("2024/01/05"));
    QCOMPARE(dialogs.fgDate()->DATEPICKED, std::string("113/01/05"));
  }

  // Every row of the tab starts at one left edge, and the data-file-path
  // field lines up with the fields above and below it.
  void settingsRowsLineUp() {
    Program p(false);
    p.window->show();
    p.window->tabPage()->setCurrentIndex(1);
    SettingsTab* se = p.window->settingsTab();
    auto left = [se](QWidget* w) { return w->mapTo(se, QPoint(0, 0)).x(); };
    auto right = [se](QWidget* w) { return w->mapTo(se, QPoint(w->width(), 0)).x(); };
    for (QWidget* w :
         {static_cast<QWidget*>(se->cmdBackupDir), static_cast<QWidget*>(se->chkHideInTray),
          static_cast<QWidget*>(se->cmdSetFTPRoot), static_cast<QWidget*>(se->cmdDataSource)})
      QCOMPARE(left(w), left(se->cmdSeconds));
    QCOMPARE(left(se->txtOrderDir), left(se->txtCheckInterval));
    QCOMPARE(right(se->txtOrderDir), right(se->txtFTPRoot));
  }

  void settingsButtonsShowTheNewValue() {
    Program p(false);
    p.window->show();
    SettingsTab* se = p.window->settingsTab();
    p.dialogs.setNextInput("1230");
    QTest::mouseClick(se->cmdPOTime, Qt::LeftButton);
    QCOMPARE(se->txtPOTime->text(), QString("12:30"));
    QTest::mouseClick(se->optDBProvider[0], Qt::LeftButton);
    QCOMPARE(p.state.settings.DBProvider, std::string("SQL"));
    p.dialogs.setNextInput("HQDB");
    QTest::mouseClick(se->cmdDataSource, Qt::LeftButton);
    QCOMPARE(p.dialogs.inputs.back().keypad, Keypad::Alphanumeric);
    QCOMPARE(se->txtDataSource->text(), QString("HQDB"));
    QTest::mouseClick(se->chkHideInTray, Qt::LeftButton);
    QCOMPARE(ReadINI(GlobalSettings.IniFile, "Param", "HideForm"), std::string("Y"));
  }

  // The tab shows the settings as loaded; a folder typed into txtOrderDir
  // is the live OrderDir at once and reaches the file when the field is left.
  void settingsTabShowsTheLoadedSettingsAndSavesATypedFolder() {
    const std::string ini = GlobalSettings.IniFile;
    WriteINI(ini, "Param", "CheckInterval", "10abc");
    WriteINI(ini, "Param", "DataSource", "hqdb");
    WriteINI(ini, "Param", "OrderDir", "/srv/In");
    Program p(false);
    p.window->show();
    p.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(p.window.get()));
    p.window->tabPage()->setCurrentIndex(1);
    SettingsTab* se = p.window->settingsTab();
    QCOMPARE(se->txtCheckInterval->text(), QString("10"));
    QCOMPARE(se->txtDataSource->text(), QString("HQDB"));
    QCOMPARE(se->txtOrderDir->text(), QString("/srv/In"));
    QCOMPARE(se->txtPOTime->text(), QString("08:00"));
    QVERIFY(se->optDBProvider[1]->isChecked());

    const std::string folder = env_->dir / "in";
    std::filesystem::create_directory(folder);
    se->txtOrderDir->setFocus();
    se->txtOrderDir->selectAll();
    QTest::keyClicks(se->txtOrderDir, QString::fromStdString(folder));
    QCOMPARE(p.state.settings.OrderDir, folder);
    QCOMPARE(ReadINI(ini, "Param", "OrderDir"), std::string("/srv/In"));
    QVERIFY(se->txtOrderDir->hasFocus());
    se->txtPOTime->setFocus();
    QCOMPARE(ReadINI(ini, "Param", "OrderDir"), folder);
  }

  // A refused field keeps the focus against every control but the buttons
  // that correct it and 結束: those are not blocked, and the field is
  // checked again only when the focus moves on to another control.
  void aRefusedFieldLetsItsCorrectingButtonsAndExitThrough() {
    Program p(false);
    p.window->show();
    p.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(p.window.get()));
    p.window->tabPage()->setCurrentIndex(1);
    SettingsTab* se = p.window->settingsTab();
    const QString tooShort = QString("檢查的間隔要大於零秒");

    // An interval of 0 is refused when the field is left for another control.
    p.dialogs.setNextInput("0");
    QTest::mouseClick(se->cmdSeconds, Qt::LeftButton);
    se->txtCheckInterval->setFocus();
    QTest::mouseClick(se->cmdPOTime, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(p.window->elaMsg()->text(), tooShort);
    QVERIFY(se->txtCheckInterval->hasFocus());

    // The interval button opens its keypad and corrects the value without
    // the field being checked again on the way.
    p.state.status.caption.clear();
    const size_t asked = p.dialogs.inputs.size();
    p.dialogs.setNextInput("7");
    QTest::mouseClick(se->cmdSeconds, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(p.dialogs.inputs.size(), asked + 1);
    QCOMPARE(se->txtCheckInterval->text(), QString("7"));
    QVERIFY(p.window->elaMsg()->text() != tooShort);

    // A folder that does not exist: the FTP and host buttons and 結束 run.
    se->txtOrderDir->setFocus();
    se->txtOrderDir->selectAll();
    QTest::keyClicks(se->txtOrderDir, QString::fromStdString(env_->dir / "none"));
    const QString folder = QString::fromStdString(env_->dir.path());
    p.dialogs.setNextFolder(env_->dir.path());
    QTest::mouseClick(se->cmdSetFTPRoot, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(se->txtFTPRoot->text(), folder);
    p.dialogs.setNextInput("HQDB");
    QTest::mouseClick(se->cmdDataSource, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(se->txtDataSource->text(), QString("HQDB"));
    QTest::mouseClick(p.window->cmdExit(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(p.exits, 1);
    QCOMPARE(p.dialogs.msgs.size(), size_t(0));

    // Moving on to any other control checks the folder again.
    QTest::mouseClick(se->chkHideInTray, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(p.dialogs.msgs.size(), size_t(1));
    QVERIFY(se->txtOrderDir->hasFocus());

    // The directory button picks a folder that exists: the value is mended.
    p.dialogs.setNextFolder(env_->dir.path());
    QTest::mouseClick(se->cmdBackupDir, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(se->txtOrderDir->text(), folder);
    QTest::mouseClick(se->cmdPOTime, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(p.dialogs.msgs.size(), size_t(1));
    QVERIFY(!se->txtOrderDir->hasFocus());
  }

  void activityLogShowsNewestFirstAndClears() {
    Program p(false);
    p.window->show();
    GridView* log = p.window->statusTab()->fgSysLog;
    p.activity.Write("START", "a");
    env_->clock.Advance(1);
    p.activity.Write("ShutDown", "b");
    p.window->Refresh();
    QCOMPARE(log->model()->rowCount(), 2);
    QCOMPARE(log->model()->index(0, 1).data().toString(), QString("ShutDown"));
    QCOMPARE(log->model()->index(1, 2).data().toString(), QString("a"));
    QTest::mouseClick(p.window->statusTab()->cmdClear, Qt::LeftButton);
    QCOMPARE(log->model()->rowCount(), 0);
  }

  void failedLinesAreRedAndTheFilterHidesRoutineOrAllButFailures() {
    Program p(false);
    p.window->show();
    StatusTab* st = p.window->statusTab();
    GridView* log = st->fgSysLog;
    p.activity.Write("資料轉入", "成功轉入PO訂單,檔名:PO240506S012-1.txt");
    p.activity.Write("資料轉入", "該檔案已轉過");
    p.activity.Write("資料轉入", "PO訂單轉入失敗, 檔名:PO240506S013-1.txt");
    p.window->Refresh();
    QCOMPARE(log->model()->rowCount(), 3);
    // Newest first: the failure, the routine line, the import.
    QCOMPARE(log->model()->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QCOMPARE(log->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!log->model()->index(1, 2).data(Qt::ForegroundRole).isValid());
    QVERIFY(!log->model()->index(2, 2).data(Qt::ForegroundRole).isValid());
    const auto hidden = [log] {
      QString rows;
      for (int r = 0; r < log->model()->rowCount(); ++r) rows += log->isRowHidden(r) ? "h" : "s";
      return rows;
    };
    QCOMPARE(hidden(), QString("sss"));
    st->cboActivityFilter->setCurrentIndex(1);  // routine lines hidden
    QCOMPARE(hidden(), QString("shs"));
    st->cboActivityFilter->setCurrentIndex(2);  // failures only
    QCOMPARE(hidden(), QString("shh"));
    // A later line is filtered as it comes.
    p.activity.Write("資料轉入", "成功轉入PO訂單,檔名:PO240506S014-1.txt");
    p.window->Refresh();
    QCOMPARE(hidden(), QString("hshh"));
    st->cboActivityFilter->setCurrentIndex(0);
    QCOMPARE(hidden(), QString("ssss"));
  }

  void withATrayHostMinimizingHidesAndOnlyALeftClickShows() {
    Program p(true, true);
    fmTovrak& w = *p.window;
    QVERIFY(w.trayIcon());
    QCOMPARE(w.trayIcon()->toolTip(), QString("自動接收服務"));
    w.Show();
    QCoreApplication::processEvents();
    QVERIFY(!w.isVisible());  // minimized at start-up, so hidden
    emit w.trayIcon()->activated(QSystemTrayIcon::Context);
    emit w.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(!w.isVisible());
    emit w.trayIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(w.isVisible());
    QVERIFY(!w.isMinimized());

    QTest::mouseClick(w.cmdExit(), Qt::LeftButton);
    QVERIFY(!w.trayIcon());
    QCOMPARE(p.exits, 1);
    QCOMPARE(w.elaMsg()->text(), QString());
  }

  void withoutATrayHostTheWindowStaysReachable() {
    Program p(false, true);
    fmTovrak& w = *p.window;
    QVERIFY(p.model.HideInTray);
    QVERIFY(!w.trayIcon());
    w.Show();
    QCoreApplication::processEvents();
    QVERIFY(w.isVisible());
    QVERIFY(w.isMinimized());
    w.close();  // closing ends the program
    QCOMPARE(p.exits, 1);
  }

  // The desktop's tray often starts after the program (both start with the
  // login): the icon must come once the tray is there.
  void aTrayThatAppearsLaterGetsTheIcon() {
    Program p(false, true);
    fmTovrak& w = *p.window;
    w.Show();
    QCoreApplication::processEvents();
    QVERIFY(w.TrayWatch()->isActive());
    w.TrayWatch_Timer();  // still no tray: the window stays in reach
    QVERIFY(!w.trayIcon());
    QVERIFY(w.TrayWatch()->isActive());
    QVERIFY(w.isVisible());

    p.tray = true;
    w.TrayWatch_Timer();
    QVERIFY(w.trayIcon());
    QCOMPARE(w.trayIcon()->toolTip(), QString("自動接收服務"));
    QVERIFY(!w.TrayWatch()->isActive());
    QVERIFY(!w.isVisible());  // minimized, so behind the icon as after a load with a tray
    emit w.trayIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(w.isVisible());

    // A tray gone again takes no window: minimizing leaves it reachable.
    p.tray = false;
    w.showMinimized();
    QCoreApplication::processEvents();
    QVERIFY(w.isVisible());
  }

  void closingWhileTheServiceRunsAsksFirstButAnEndRequestDoesNot() {
    Program p(false);
    fmTovrak& w = *p.window;
    w.show();
    w.close();  // stopped: no question
    QCOMPARE(p.exits, 1);
    QVERIFY(p.dialogs.questions.empty());

    QTest::mouseClick(w.statusTab()->cmdStart, Qt::LeftButton);
    w.close();  // answered no: the window stays
    QCOMPARE(p.dialogs.questions, std::vector<std::string>{"服務執行中,確定要結束?"});
    QCOMPARE(p.exits, 1);
    QTest::mouseClick(w.cmdExit(), Qt::LeftButton);  // the button asks as well
    QCOMPARE(p.dialogs.questions.size(), size_t(2));
    QCOMPARE(p.exits, 1);
    p.dialogs.setNextConfirm(true);
    w.close();
    QCOMPARE(p.exits, 2);

    w.EndProgram();  // SIGTERM's way: never a question
    QCOMPARE(p.dialogs.questions.size(), size_t(3));
    QCOMPARE(p.exits, 3);
  }

  void inTrayModeClosingHidesTheWindow() {
    Program p(true, true);
    fmTovrak& w = *p.window;
    QVERIFY(w.trayIcon());
    QTest::mouseClick(w.statusTab()->cmdStart, Qt::LeftButton);
    w.showNormal();
    QVERIFY(w.isVisible());
    w.close();
    QVERIFY(!w.isVisible());
    QVERIFY(w.trayIcon());
    QCOMPARE(p.exits, 0);
    QVERIFY(p.dialogs.questions.empty());
  }

  void theTrayIconAndTooltipShowTrouble() {
    Program p(true, true);
    fmTovrak& w = *p.window;
    auto corner = [&] { return w.trayIcon()->icon().pixmap(32).toImage().pixelColor(1, 1); };
    const QColor normal = corner();
    QCOMPARE(w.trayIcon()->toolTip(), QString("自動接收服務"));

    p.state.connectFailure = "主機 HQ 連接埠 1 資料庫 ZHQ: refused";
    w.Refresh();
    QVERIFY(corner() != normal);
    QCOMPARE(w.trayIcon()->toolTip(), QString("自動接收服務\n資料庫無法連線"));
    QCOMPARE(w.statusTab()->shpError->toolTip(),
             QString("資料庫無法連線: 主機 HQ 連接埠 1 資料庫 ZHQ: refused"));

    p.state.connectFailure.clear();
    p.model.board.loaded = true;
    BoardStoreRow failed;
    failed.storeID = "S007";
    failed.lastFailRow = 2;
    p.model.board.board.rows = {failed};
    w.Refresh();
    QVERIFY(corner() != normal);
    QCOMPARE(w.trayIcon()->toolTip(), QString("自動接收服務\n失敗: S007"));

    p.model.board.board.rows.clear();
    w.Refresh();
    QCOMPARE(corner(), normal);
    QCOMPARE(w.trayIcon()->toolTip(), QString("自動接收服務"));
  }

  void withoutTheTrayOptionNoTrayIsWatchedFor() {
    Program p(false);
    QVERIFY(!p.window->TrayWatch()->isActive());
    QVERIFY(!p.window->trayIcon());
  }

  void aPictureBesideTheExecutableBecomesTheIcon() {
    QPixmap red(20, 20);
    red.fill(Qt::red);
    QVERIFY(red.save(QString::fromStdString(env_->dir / "Tovrak.png")));
    Program p(true, true);
    QCOMPARE(p.window->windowIcon().availableSizes(), QList<QSize>{QSize(20, 20)});
    QCOMPARE(p.window->trayIcon()->icon().availableSizes(), QList<QSize>{QSize(20, 20)});
  }

 private:
  std::unique_ptr<test::ProgramDir> env_;
};

}  // namespace tovrak

QTEST_MAIN(tovrak::MainWindowTest)
#include "main_window_test.moc"
