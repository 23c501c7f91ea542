/*
 * Builds a modal-style keypad dialog for letters, digits and a few signs, and returns what was
 * typed through ShowInput2. Each on-screen key appends its own caption to the display field and
 * then hands the focus back to it. Confirm, from the tall key or Return/Enter anywhere in the
 * dialog, sets InputOK and hides. Leave only hides. RunKeypad uses InputOK and the field to fill
 * the caller's text.
 */
#include "ui/anum_keypad.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/keypad_style.h"
#include "ui/qt_text.h"
#include "ui/window_font.h"

namespace tovrak {

namespace {
constexpr char kTitle[] = "英文數字輸入視窗";
constexpr char kStatus[] = "英文/數字輸入視窗";
// The captions of the character keys 1 to 30 are the characters they type;
// key 28 is an empty, hidden place.
const char* const kChars[31] = {"",  "A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
                                "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
                                "V", "W", "X", "Y", "Z", "%", "",  ".", "-"};
}  // namespace

frmANumKey::frmANumKey(QWidget* parent) : QDialog(parent) {
  setObjectName("frmANumKey");
  setFont(WindowFont());
  setWindowTitle(kTitle);
  txtDisp = new KeypadDisplay(24, this);
  elaMsg = new QLabel(kStatus, this);
  elaMsg->setObjectName("elaMsg");
  elaMsg->setFrameShape(QFrame::Panel);
  elaMsg->setFrameShadow(QFrame::Sunken);

  auto* chars = new QGridLayout;
  // Index 0 is left null so that key numbers match indices 1 to 30.
  cmdChar[0] = nullptr;
  for (int i = 1; i <= 30; ++i) {
    cmdChar[i] = KeypadKey(kChars[i], QString("cmdChar%1").arg(i), this);
    cmdChar[i]->setMinimumSize(48, 48);
    // Six keys to a row, five rows: key 28 sits at row 4, column 3.
    chars->addWidget(cmdChar[i], (i - 1) / 6, (i - 1) % 6);
    // The caption is read at click time, so the typed text is always what the key shows.
    connect(cmdChar[i], &QPushButton::clicked, this, [this, i] { Append(cmdChar[i]->text()); });
  }
  QSizePolicy keepPlace = cmdChar[28]->sizePolicy();
  // Keeping the hidden key's size keeps "." and "-" in columns 4 and 5 instead of sliding left.
  keepPlace.setRetainSizeWhenHidden(true);
  cmdChar[28]->setSizePolicy(keepPlace);
  cmdChar[28]->hide();

  auto* digits = new QGridLayout;
  for (int i = 0; i <= 9; ++i)
    cmdNum[i] = KeypadKey(QString::number(i), QString("cmdNum%1").arg(i), this);
  cmdNum[10] = KeypadKey("00", "cmdNum00", this);
  cmdClear = KeypadKey("清除", "cmdClear", this);
  // -1 puts the clear key in the last cell, at row 3, column 2, beside "0" and "00".
  const int layout[4][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}, {0, 10, -1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      digits->addWidget(layout[r][c] >= 0 ? cmdNum[layout[r][c]] : cmdClear, r, c);
  for (int i = 0; i <= 10; ++i)
    connect(cmdNum[i], &QPushButton::clicked, this, [this, i] { Append(cmdNum[i]->text()); });

  cmdBack = BackKey(this);
  cmdExit = KeypadKey("離開", "cmdExit", this);
  cmdEnter = KeypadKey("確定", "cmdEnter", this);
  cmdEnter->setDefault(true);
  digits->addWidget(cmdBack, 0, 3);
  digits->addWidget(cmdExit, 1, 3);
  digits->addWidget(cmdEnter, 2, 3, 2, 1);  // the tall confirm key

  connect(cmdClear, &QPushButton::clicked, this, [this] {
    txtDisp->clear();
    BackToDisplay();
  });
  connect(cmdBack, &QPushButton::clicked, this, [this] {
    QString t = txtDisp->text();
    t.chop(1);
    txtDisp->setText(t);
    BackToDisplay();
  });
  connect(cmdEnter, &QPushButton::clicked, this, &frmANumKey::Confirm);
  connect(cmdExit, &QPushButton::clicked, this, &QWidget::hide);

  auto* keys = new QHBoxLayout;
  keys->addLayout(chars, 6);
  keys->addSpacing(12);
  keys->addLayout(digits, 4);
  auto* page = new QVBoxLayout(this);
  page->addWidget(txtDisp);
  page->addLayout(keys);
  page->addWidget(elaMsg);

  // Filters the dialog and every child that exists at this point, so Return and Escape are caught
  // whichever key has the focus. Widgets added later are not filtered.
  installEventFilter(this);
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void frmANumKey::Append(const QString& text) {
  txtDisp->setText(txtDisp->text() + text);
  BackToDisplay();
}

void frmANumKey::BackToDisplay() {
  txtDisp->setFocus();
  // Without deselecting, a selection left by focusing would be replaced by the next typed
  // character instead of extended.
  txtDisp->deselect();
  txtDisp->end(false);
}

void frmANumKey::Confirm() {
  InputOK = true;
  hide();
}

void frmANumKey::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  BackToDisplay();
}

bool frmANumKey::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Confirm();
        // Returning true stops the key from reaching the focused widget or the dialog's default
        // handling.
        return true;
      case Qt::Key_Escape:
        // Swallowing Escape keeps QDialog from rejecting the dialog.
        return true;  // no meaning here; the keypad is left only by "離開"
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool frmANumKey::ShowInput2(std::string& pvInputText, const std::string& pvHeader,
                            const std::string& pvDefault) {
  try {
    QFont f = txtDisp->font();
    // The display font is reset to 24 points on every call, not only at construction.
    f.setPointSize(24);
    txtDisp->setFont(f);
    if (pvHeader.empty()) {
      setWindowTitle(kTitle);
      // The default status text from construction is not restored. An empty header leaves the line
      // blank.
      elaMsg->clear();
    } else {
      setWindowTitle(Q(pvHeader));
      elaMsg->setText(Q(pvHeader));
    }
    return RunKeypad(*this, *txtDisp, InputOK, pvDefault, pvInputText);
  } catch (...) {
    // Any error counts as no input.
    return false;
  }
}

}  // namespace tovrak
