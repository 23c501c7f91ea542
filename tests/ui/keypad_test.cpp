// The two keypads driven through their on-screen keys and the keyboard.
#include <QApplication>
#include <QScreen>
#include <QTest>

#include "ui/anum_keypad.h"
#include "ui/num_keypad.h"
#include "ui_test_support.h"

namespace tovrak {

namespace {
void Click(QPushButton* key) { QTest::mouseClick(key, Qt::LeftButton); }

// Keys go where the keyboard would send them: the focused control.
void Type(QWidget* dialog, Qt::Key key, const QString& text = {}) {
  // The event goes to the focused control, or to the dialog itself when nothing has the focus.
  // Only a press is sent, with no release.
  QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
}
}  // namespace

class KeypadTest : public QObject {
  Q_OBJECT
 private slots:
  void numKeyClearThenDigitsThenConfirmGivesTheDigits() {
    frmNumKey pad;
    std::string value = "old";
    test::WhileModal([&] {
      // The display opens with the default passed as the third argument of ShowInput2.
      QCOMPARE(pad.txtDisp->text(), QString("30"));
      Click(pad.cmdClear);
      Click(pad.cmdNum[4]);
      Click(pad.cmdNum[5]);
      QCOMPARE(pad.focusWidget(), pad.cmdEnter);  // a digit hands the focus to 確定
      Click(pad.cmdEnter);
    });
    // The prompt becomes both the window title and the message text.
    QVERIFY(pad.ShowInput2(value, "請輸入間隔秒數", "30"));
    QCOMPARE(value, std::string("45"));
    QCOMPARE(pad.windowTitle(), QString("請輸入間隔秒數"));
    QCOMPARE(pad.elaMsg->text(), QString("請輸入間隔秒數"));

    // A second use starts unconfirmed: leaving it keeps the value.
    test::WhileModal([&] { Click(pad.cmdExit); });
    // With an empty prompt both fall back to the keypad's own title, and leaving without 確定
    // returns false.
    QVERIFY(!pad.ShowInput2(value, "", "30"));
    QCOMPARE(value, std::string("45"));
    QCOMPARE(pad.windowTitle(), QString("數字輸入視窗"));
    QCOMPARE(pad.elaMsg->text(), QString("數字輸入視窗"));
  }

  void numKeyBackOnEmptyAndTwoPoints() {
    frmNumKey pad;
    std::string value;
    test::WhileModal([&] {
      Click(pad.cmdBack);
      QCOMPARE(pad.txtDisp->text(), QString(""));
      // The second point is not refused, as the final "..0" shows.
      Click(pad.cmdPoint);
      Click(pad.cmdPoint);
      Click(pad.cmdNum[10]);
      Click(pad.cmdBack);
      Click(pad.cmdEnter);
    });
    QVERIFY(pad.ShowInput2(value, ""));
    QCOMPARE(value, std::string("..0"));
  }

  void numKeyKeyboard() {
    frmNumKey pad;
    std::string value = "old";
    test::WhileModal([&] {
      Type(&pad, Qt::Key_1, "1");
      // The letter is dropped and the point is removed again by Backspace, which leaves "12".
      Type(&pad, Qt::Key_A, "a");
      Type(&pad, Qt::Key_2, "2");
      Type(&pad, Qt::Key_Period, ".");
      Type(&pad, Qt::Key_Backspace);
      QCOMPARE(pad.txtDisp->text(), QString("12"));
      Type(&pad, Qt::Key_Return, "\r");
    });
    // The display started empty, not at value's "old": with no default given, nothing is shown.
    QVERIFY(pad.ShowInput2(value, ""));
    QCOMPARE(value, std::string("12"));

    test::WhileModal([&] {
      // Delete clears the whole display. Escape then closes the keypad unconfirmed, so the offered
      // default 99 never reaches value.
      Type(&pad, Qt::Key_Delete);
      QCOMPARE(pad.txtDisp->text(), QString(""));
      Type(&pad, Qt::Key_Escape);
      QVERIFY(!pad.isVisible());
    });
    QVERIFY(!pad.ShowInput2(value, "", "99"));
    QCOMPARE(value, std::string("12"));
  }

  void aNumKeyTypesItsCaptionsAndIgnoresEscape() {
    frmANumKey pad;
    std::string value;
    test::WhileModal([&] {
      QCOMPARE(pad.cmdChar[19]->text(), QString("S"));
      // Slot 28 exists but is hidden.
      QVERIFY(pad.cmdChar[28]->isHidden());
      Click(pad.cmdChar[19]);  // S
      Click(pad.cmdChar[17]);  // Q
      Click(pad.cmdChar[12]);  // L
      Click(pad.cmdNum[0]);
      Click(pad.cmdNum[1]);
      // Clicking the keys leaves the focus in txtDisp, with the cursor after the five typed
      // characters.
      QCOMPARE(pad.focusWidget(), pad.txtDisp);
      QCOMPARE(pad.txtDisp->cursorPosition(), 5);
      // Unlike the numeric keypad, Escape does not close this one.
      Type(&pad, Qt::Key_Escape, "\x1b");
      QVERIFY(pad.isVisible());
      Click(pad.cmdEnter);
    });
    QVERIFY(pad.ShowInput2(value, ""));
    QCOMPARE(value, std::string("SQL01"));
    QCOMPARE(pad.windowTitle(), QString("英文數字輸入視窗"));
    // An empty prompt leaves this keypad's message blank, while its title stays at the default.
    QCOMPARE(pad.elaMsg->text(), QString(""));
  }

  // Each keypad, from its very first opening, stands with its whole frame
  // (title bar included) in the bottom-right corner above the task bar.
  void keypadsOpenInTheBottomRightCornerTheFirstTime() {
    frmNumKey num;
    frmANumKey anum;
    const std::vector<std::pair<QDialog*, std::function<bool(std::string&)>>> pads = {
        {&num, [&](std::string& v) { return num.ShowInput2(v, ""); }},
        {&anum, [&](std::string& v) { return anum.ShowInput2(v, ""); }},
    };
    for (const auto& [pad, open] : pads) {
      // Each keypad is opened twice, so the first opening must already be placed like the later
      // ones.
      for (int time = 1; time <= 2; ++time) {
        QRect frame;
        // The frame is read while the keypad is open; pad is captured under a named copy of the
        // structured binding.
        test::WhileModal([&, pad = pad] { frame = pad->frameGeometry(); });
        std::string value;
        open(value);
        const QRect screen = pad->screen()->geometry();
        QCOMPARE(frame.right(), screen.right());
        // The frame's bottom stays 25 pixels above the screen's bottom edge.
        QCOMPARE(frame.bottom(), screen.bottom() - 25);
      }
    }
  }

  void aNumKeyTakesTypingAndEnter() {
    frmANumKey pad;
    std::string value = "old";
    test::WhileModal([&] {
      // Typing goes straight into txtDisp after the default "x". Back then removes the "7", and
      // the "." key appends, which gives "xdb-.".
      QTest::keyClicks(pad.txtDisp, "db-7");
      Click(pad.cmdBack);
      Click(pad.cmdChar[29]);  // "."
      Type(&pad, Qt::Key_Enter, "\r");
    });
    QVERIFY(pad.ShowInput2(value, "請輸入POS主機名稱", "x"));
    QCOMPARE(value, std::string("xdb-."));
    QCOMPARE(pad.elaMsg->text(), QString("請輸入POS主機名稱"));

    test::WhileModal([&] { Click(pad.cmdExit); });
    // Leaving through cmdExit returns false and value keeps the earlier result.
    QVERIFY(!pad.ShowInput2(value, ""));
    QCOMPARE(value, std::string("xdb-."));
  }
};

}  // namespace tovrak

QTEST_MAIN(tovrak::KeypadTest)
#include "keypad_test.moc"
