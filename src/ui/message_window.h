// frmMsg: a modal notice that beeps once a second and closes itself after
// a number of seconds, or at once on a character key or a click on its
// frame or its text. Seconds are counted on the core clock.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <string>

#include "base/datetime.h"

namespace tovrak {

class frmMsg : public QDialog {
  Q_OBJECT
 public:
  explicit frmMsg(QWidget* parent = nullptr);

  // Shows `pvMsg` in a fresh window until it closes.
  static void ShowMsg(const std::string& pvMsg, int pvSeconds = 3, QWidget* parent = nullptr);

  // The once-a-second tick: counts the whole seconds the core clock has
  // moved since the window was shown; beeps for each one before the last
  // and closes at the last.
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

  DateTime shownAt_;
};

}  // namespace tovrak
