/*
 * A modal notice, built anew for each message. Run records the monotonic start time and arms a
 * single-shot timer, then Timer1_Timer counts whole elapsed seconds, beeping for each and closing
 * at MsgSeconds. The event filter sits on the dialog and on every child present at construction.
 * It turns character keys and clicks on the frame or the text into CloseNow, which stops the timer
 * before ending the modal loop.
 */
#include "ui/message_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "base/app_info.h"
#include "base/clock.h"
#include "base/global_settings.h"
#include "base/logs.h"
#include "base/ui_port.h"
#include "ui/qt_text.h"
#include "ui/window_font.h"

namespace tovrak {

namespace {
// The real timer only wakes the tick; the core clock decides the seconds.
// It is aimed at the next whole second, and never waits less than this.
constexpr long kMinWaitMs = 10;

// A 48-pixel yellow disc with a white rim and a dark "!" is drawn at run time, so no image file is
// needed.
QPixmap Logo() {
  QPixmap pix(48, 48);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(255, 200, 0));
  p.setPen(QPen(Qt::white, 2));
  p.drawEllipse(pix.rect().adjusted(2, 2, -2, -2));
  p.setPen(QColor(0, 0, 96));
  p.setFont(QFont("DejaVu Sans", 22, QFont::Bold));
  p.drawText(pix.rect(), Qt::AlignCenter, "!");
  return pix;
}
}  // namespace

frmMsg::frmMsg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("frmMsg");
  setWindowTitle(Q(App().title));
  setFont(WindowFont());
  setFixedSize(480, 240);

  Frame1 = new QFrame(this);
  Frame1->setObjectName("Frame1");
  Frame1->setAutoFillBackground(true);
  QPalette dark = Frame1->palette();
  dark.setColor(QPalette::Window, QColor(0, 0, 128));
  Frame1->setPalette(dark);

  lblCustName = new QLabel(Q(GlobalSettings.CustName), Frame1);
  lblCustName->setObjectName("lblCustName");
  QPalette cyan = lblCustName->palette();
  cyan.setColor(QPalette::WindowText, QColor(128, 255, 255));
  lblCustName->setPalette(cyan);
  lblMsg = new QLabel(Q(App().title), Frame1);
  lblMsg->setObjectName("lblMsg");
  lblMsg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblMsg->setPalette(cyan);
  imgLogo = new QLabel(Frame1);
  imgLogo->setObjectName("imgLogo");
  imgLogo->setPixmap(Logo());

  txtMsg = new QPlainTextEdit(Frame1);
  txtMsg->setObjectName("txtMsg");
  txtMsg->setReadOnly(true);
  txtMsg->setFocusPolicy(Qt::NoFocus);
  QFont bold = WindowFont(14);
  bold.setBold(true);
  txtMsg->setFont(bold);
  QPalette note = txtMsg->palette();
  note.setColor(QPalette::Base, QColor(255, 255, 192));
  note.setColor(QPalette::Text, QColor(160, 0, 0));
  txtMsg->setPalette(note);

  auto* top = new QHBoxLayout;
  top->addWidget(lblCustName);
  top->addStretch(1);
  top->addWidget(lblMsg);
  auto* body = new QHBoxLayout;
  body->addWidget(imgLogo, 0, Qt::AlignTop);
  body->addWidget(txtMsg, 1);
  auto* inner = new QVBoxLayout(Frame1);
  inner->addLayout(top);
  inner->addLayout(body, 1);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(Frame1);

  Timer1 = new QTimer(this);
  connect(Timer1, &QTimer::timeout, this, &frmMsg::Timer1_Timer);
  installEventFilter(this);
  Frame1->installEventFilter(this);
  txtMsg->viewport()->installEventFilter(this);
  // Only the children that exist now are filtered; a widget added later would get keys and clicks
  // unseen by eventFilter.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void frmMsg::ShowMsg(const std::string& pvMsg, int pvSeconds, QWidget* parent) {
  // Every close unloads the window: each call shows the settings of the moment.
  frmMsg window(parent);
  window.Run(pvMsg, pvSeconds);
}

void frmMsg::Run(const std::string& msg, int seconds) {
  try {
    MsgSeconds = seconds;
    MsgTicks = 0;
    shownAt_ = GetClock().Monotonic();
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setSingleShot(true);
    // The first tick is aimed at the first whole second; Timer1_Timer re-arms the single shot
    // after each tick.
    Timer1->start(1000);
    txtMsg->setPlainText(Q(msg));
    setEnabled(true);
    exec();
  } catch (...) {
    // Errors go to the report rather than out of the static ShowMsg.
    ReportError("frmMsg_ShowMsg", CurrentError());
  }
}

void frmMsg::Timer1_Timer() {
  try {
    const long elapsedMs = static_cast<long>((GetClock().Monotonic() - shownAt_).count());
    // The loop catches up on late ticks. With MsgSeconds 3, if tick 1 ran at 1000 ms and the next
    // comes only at 3050 ms, ticks 2 (a beep) and 3 (close) both run now. isVisible turns false
    // after CloseNow, which ends the loop.
    while (isVisible() && MsgTicks < elapsedMs / 1000) {
      ++MsgTicks;
      if (MsgTicks < MsgSeconds) {
        Ui().Beep();
        setEnabled(true);
        activateWindow();
      } else {
        CloseNow();
      }
    }
    if (isVisible())
      Timer1->start(static_cast<int>(std::max(kMinWaitMs, (MsgTicks + 1) * 1000L - elapsedMs)));
  } catch (...) {
    ReportError("frmMsg_Timer1_Timer", CurrentError());
  }
}

void frmMsg::CloseNow() {
  Timer1->stop();
  // done hides the dialog and returns 0 from exec in Run, so the tick loop sees it as no longer
  // visible.
  done(0);
}

bool frmMsg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // Keys that make a character close; arrows and function keys do not.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool character = !key->text().isEmpty() || key->key() == Qt::Key_Escape ||
                           key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (character) CloseNow();
    // Every key press is consumed, so other keys do nothing at all, not even move the focus.
    return true;
  }
  if (event->type() == QEvent::MouseButtonPress) {
    // The frame itself and the message close; the labels and the logo do not.
    if (watched == txtMsg->viewport() || watched == Frame1) {
      CloseNow();
      return true;
    }
    // Clicks on the labels and the logo are swallowed: they neither close the window nor pass on.
    if (watched == lblCustName || watched == lblMsg || watched == imgLogo) return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tovrak
