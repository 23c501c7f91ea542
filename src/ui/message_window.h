// frmMsg: a modal notice that beeps once a second and closes itself after
// a number of seconds, or at once on a character key or a click on its
// frame or its text. Seconds are counted from the opening instant on the
// core clock's monotonic reading, in milliseconds.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <string>

namespace tovrak {

class frmMsg : public QDialog {
  Q_OBJECT
 public:
  explicit frmMsg(QWidget* parent = nullptr);

  // Shows `pvMsg` in a fresh window until it closes.
  static void ShowMsg(const std::string& pvMsg, int pvSeconds = 3, QWidget* parent = nullptr);

  // The once-a-second tick: counts the whole seconds (of 1000 ms) that have
  // passed since the window was shown; beeps for each one before the last
  // and closes at the last. Then sets the timer to the next whole second.
  void Timer1_Timer();

  QFrame* Frame1;
  QLabel* lblCustName;
  QLabel* lblMsg;
  QLabel* imgLogo;
  QPlainTextEdit* txtMsg;
  QTimer* Timer1;
  int MsgSeconds = 3;
  int MsgTicks = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Run(const std::string& msg, int seconds);
  void CloseNow();

  std::chrono::milliseconds shownAt_{0};  // monotonic reading when shown
};

}  // namespace tovrak
