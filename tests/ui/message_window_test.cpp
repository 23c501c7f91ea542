// The message window: its seconds come from the core clock, moved here by hand.
#include <QApplication>
#include <QTest>

#include "base/global_settings.h"
#include "ui/message_window.h"
#include "ui_test_support.h"

namespace tovrak {

namespace {
// Null when no modal widget is open or it is not an frmMsg, which each test's QVERIFY catches.
frmMsg* OpenWindow() { return qobject_cast<frmMsg*>(QApplication::activeModalWidget()); }
}  // namespace

class MessageWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // A fresh ProgramDir per test, so the beep count and the fake clock start from zero.
  void init() { env_ = std::make_unique<test::ProgramDir>(); }
  void cleanup() { env_.reset(); }

  void beepsEachSecondAndClosesAtTheLast_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("beeps");
    // Beeps are one fewer than the seconds because the last second closes instead of beeping: with
    // 3, beeps come at seconds 1 and 2 and the window closes at 3.
    QTest::newRow("default 3") << 3 << 2;
    QTest::newRow("10") << 10 << 9;
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("0") << 0 << 0;
  }
  void beepsEachSecondAndClosesAtTheLast() {
    QFETCH(int, seconds);
    QFETCH(int, beeps);
    int closedAfter = -1;
    test::WhileModal([&] {
      frmMsg* w = OpenWindow();
      QVERIFY(w);
      QCOMPARE(w->txtMsg->toPlainText(), QString("找不到您所設定的資料夾"));
      w->Timer1_Timer();  // no time has passed: nothing happens
      QCOMPARE(env_->ui.beeps, 0);
      // At most 12 ticks, so a window that never closes still ends the loop; closedAfter keeps the
      // second at which it vanished.
      for (int s = 1; s <= 12 && w->isVisible(); ++s) {
        env_->clock.Advance(1);
        w->Timer1_Timer();
        if (!w->isVisible()) closedAfter = s;
      }
    });
    // ShowMsg runs the modal loop in which the queued actions run, so the checks after it see the
    // final counts.
    frmMsg::ShowMsg("找不到您所設定的資料夾", seconds);
    QCOMPARE(env_->ui.beeps, beeps);
    // A setting of 0 still closes after one second.
    QCOMPARE(closedAfter, std::max(seconds, 1));
  }

  // Opened 900 ms into a wall-clock second: the seconds still run from the
  // opening instant, so the first beep comes a full second later and the
  // window closes at 10 000 ms, not at the wall clock's next turns.
  void secondsRunFromTheOpeningInstant() {
    env_->clock.AdvanceMs(900);
    std::vector<long> beepsAt;
    long closedAt = -1;
    test::WhileModal([&] {
      frmMsg* w = OpenWindow();
      QVERIFY(w);
      // ms is the time since opening, not the clock's value; going to 11000 leaves room past the
      // expected close.
      for (long ms = 100; ms <= 11000 && w->isVisible(); ms += 100) {
        env_->clock.AdvanceMs(100);
        const int before = env_->ui.beeps;
        w->Timer1_Timer();
        if (env_->ui.beeps > before) beepsAt.push_back(ms);
        if (!w->isVisible()) closedAt = ms;
      }
    });
    frmMsg::ShowMsg("找不到您所設定的資料夾", 10);
    QCOMPARE(beepsAt, (std::vector<long>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}));
    QCOMPARE(closedAt, 10000L);
  }

  void aCharacterKeyClosesAtOnceOtherKeysDoNot() {
    test::WhileModal([&] {
      frmMsg* w = OpenWindow();
      QVERIFY(w);
      QTest::keyClick(w, Qt::Key_Left);
      QTest::keyClick(w, Qt::Key_F5);
      QVERIFY(w->isVisible());
      // Left and F5 leave the window open; the letter key closes it without a beep.
      QTest::keyClick(w, Qt::Key_A);
      QVERIFY(!w->isVisible());
    });
    frmMsg::ShowMsg("x");
    QCOMPARE(env_->ui.beeps, 0);
  }

  void aClickOnTheTextClosesAClickOnTheLabelsDoesNot() {
    GlobalSettings.CustName = "中央廚房";
    test::WhileModal([&] {
      frmMsg* w = OpenWindow();
      QVERIFY(w);
      QCOMPARE(w->lblCustName->text(), QString("中央廚房"));
      QTest::mouseClick(w->lblCustName, Qt::LeftButton);
      QTest::mouseClick(w->imgLogo, Qt::LeftButton);
      QVERIFY(w->isVisible());
      // The click goes to the viewport, where the text edit receives its mouse input.
      QTest::mouseClick(w->txtMsg->viewport(), Qt::LeftButton);
      QVERIFY(!w->isVisible());
    });
    // Ten seconds with the clock unmoved, so only the click can close it.
    frmMsg::ShowMsg("x", 10);
  }

 private:
  std::unique_ptr<test::ProgramDir> env_;
};

}  // namespace tovrak

QTEST_MAIN(tovrak::MessageWindowTest)
#include "message_window_test.moc"
