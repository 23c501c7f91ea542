/*
 * The numeric keypad dialog. Its read-only display changes only through Append and Back, driven by
 * key clicks and by the key filter. Confirm sets InputOK and hides the dialog; Leave only hides
 * it. Either hide ends the modal loop that RunKeypad started from ShowInput2. The dialog is kept
 * between uses, so ShowInput2 resets the status line and caption each time.
 */
#include "ui/num_keypad.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/keypad_style.h"
#include "ui/qt_text.h"
#include "ui/window_font.h"

namespace tovrak {

namespace {
constexpr char kTitle[] = "數字輸入視窗";
}

frmNumKey::frmNumKey(QWidget* parent) : QDialog(parent) {
  setObjectName("frmNumKey");
  setFont(WindowFont());
  setWindowTitle(kTitle);
  txtDisp = new KeypadDisplay(20, this);
  // Read-only, so the keypad keys and the key filter are the only ways to change the text.
  txtDisp->setReadOnly(true);
  elaMsg = new QLabel(kTitle, this);
  elaMsg->setObjectName("elaMsg");
  elaMsg->setFrameShape(QFrame::Panel);
  elaMsg->setFrameShadow(QFrame::Sunken);

  for (int i = 0; i <= 9; ++i)
    cmdNum[i] = KeypadKey(QString::number(i), QString("cmdNum%1").arg(i), this);
  cmdNum[10] = KeypadKey("00", "cmdNum00", this);
  cmdPoint = KeypadKey(".", "cmdPoint", this);
  cmdBack = BackKey(this);
  cmdClear = KeypadKey("清除", "cmdClear", this);
  cmdExit = KeypadKey("離開", "cmdExit", this);
  cmdEnter = KeypadKey("確定", "cmdEnter", this);
  cmdEnter->setDefault(true);

  auto* keys = new QGridLayout;
  // −1 stands for the point key. The bottom row reads 0, 00, "."; column 3 holds back, clear,
  // leave and confirm from top to bottom.
  const int layout[4][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}, {0, 10, -1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      keys->addWidget(layout[r][c] >= 0 ? cmdNum[layout[r][c]] : cmdPoint, r, c);
  keys->addWidget(cmdBack, 0, 3);
  keys->addWidget(cmdClear, 1, 3);
  keys->addWidget(cmdExit, 2, 3);
  keys->addWidget(cmdEnter, 3, 3);

  auto* page = new QVBoxLayout(this);
  page->addWidget(txtDisp);
  page->addLayout(keys);
  page->addWidget(elaMsg);

  for (int i = 0; i <= 10; ++i)
    connect(cmdNum[i], &QPushButton::clicked, this, [this, i] {
      Append(cmdNum[i]->text());
      // After a digit or "00" the focus goes to the confirm key; the point key leaves the focus
      // where it is.
      cmdEnter->setFocus();
    });
  connect(cmdPoint, &QPushButton::clicked, this, [this] { Append("."); });
  connect(cmdBack, &QPushButton::clicked, this, &frmNumKey::Back);
  connect(cmdClear, &QPushButton::clicked, txtDisp, &QLineEdit::clear);
  connect(cmdEnter, &QPushButton::clicked, this, &frmNumKey::Confirm);
  connect(cmdExit, &QPushButton::clicked, this, &frmNumKey::Leave);

  installEventFilter(this);
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void frmNumKey::Append(const QString& text) { txtDisp->setText(txtDisp->text() + text); }

void frmNumKey::Back() {
  QString t = txtDisp->text();
  // On empty text chop removes nothing, so Back then leaves the display empty.
  t.chop(1);
  txtDisp->setText(t);
}

void frmNumKey::Confirm() {
  InputOK = true;
  // Hiding a modal dialog ends its exec, which returns control to RunKeypad with InputOK already
  // set.
  hide();
}

void frmNumKey::Leave() { hide(); }

bool frmNumKey::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Escape:
      Leave();
      return true;
    case Qt::Key_Delete:
      txtDisp->clear();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Confirm();
      return true;
    case Qt::Key_Backspace:
      Back();
      return true;
    default:
      break;
  }
  const QString text = key->text();
  // isDigit also accepts digits of other scripts; the test for below 128 keeps only ASCII 0–9 and
  // the point. A full-width digit passes isDigit, fails here and goes on unhandled.
  if (text.size() == 1 && (text[0].isDigit() || text[0] == '.') && text[0].unicode() < 128) {
    Append(text);
    return true;
  }
  // Keys not handled here reach the watched widget as usual.
  return QDialog::eventFilter(watched, event);
}

bool frmNumKey::ShowInput2(std::string& pvInputText, const std::string& pvHead,
                           const std::string& pvDefault) {
  try {
    // Reset first: the dialog is reused, so an earlier head would otherwise remain when pvHead is
    // empty.
    elaMsg->setText(kTitle);
    if (pvHead.empty()) {
      setWindowTitle(kTitle);
    } else {
      setWindowTitle(Q(pvHead));
      elaMsg->setText(Q(pvHead));
    }
    return RunKeypad(*this, *txtDisp, InputOK, pvDefault, pvInputText);
  } catch (...) {
    // Any exception counts as not confirmed.
    return false;
  }
}

}  // namespace tovrak
