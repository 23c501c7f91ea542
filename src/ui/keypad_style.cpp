/*
 * Builds the parts both keypads share: the keys, the back key and the display field. RunKeypad
 * then runs a keypad dialog modally. It clears the caller's `confirmed` flag, waits for the dialog
 * to end its own modal loop, and reads the display only if the dialog set the flag meanwhile.
 */
#include "ui/keypad_style.h"

#include <QStyle>

#include "ui/place_bottom_right.h"
#include "ui/qt_text.h"
#include "ui/window_font.h"

namespace tovrak {

QPushButton* KeypadKey(const QString& caption, const QString& name, QWidget* parent) {
  auto* key = new QPushButton(caption, parent);
  key->setObjectName(name);
  // Without auto-default, a key that merely has the focus does not take Enter; only the key marked
  // default does.
  key->setAutoDefault(false);
  key->setMinimumSize(60, 52);
  // Expanding keys share out the grid's space instead of staying at their minimum size.
  key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  QFont f = WindowFont(14);
  f.setBold(true);
  key->setFont(f);
  return key;
}

QPushButton* BackKey(QWidget* parent) {
  auto* key = KeypadKey(QString(), "cmdBack", parent);
  key->setIcon(key->style()->standardIcon(QStyle::SP_ArrowBack));
  key->setIconSize(QSize(28, 28));
  return key;
}

KeypadDisplay::KeypadDisplay(int pointSize, QWidget* parent) : QLineEdit(parent) {
  QLineEdit* field = this;
  field->setObjectName("txtDisp");
  field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont f = WindowFont(pointSize);
  f.setBold(true);
  field->setFont(f);
  QPalette pal = field->palette();
  pal.setColor(QPalette::Base, QColor(255, 255, 192));
  pal.setColor(QPalette::Text, Qt::black);
  field->setPalette(pal);
  field->setEchoMode(QLineEdit::Normal);
}

void KeypadDisplay::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Runs after the base handling, which may select all the text on focus; dropping the selection
  // and moving to the end keeps the next character appended instead of replacing it.
  deselect();
  end(false);
}

bool RunKeypad(QDialog& dialog, QLineEdit& display, bool& confirmed, const std::string& pvDefault,
               std::string& out) {
  display.setEchoMode(QLineEdit::Normal);
  display.setText(Q(pvDefault));
  // Cleared before exec so a confirmation from an earlier use of a kept dialog does not count
  // again.
  confirmed = false;
  PlaceBottomRightWhenShown(&dialog);
  dialog.exec();
  if (!confirmed) return false;
  out = S(display.text());
  return true;
}

}  // namespace tovrak
