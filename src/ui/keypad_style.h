// Looks shared by the two keypads: big keys and the display field.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <string>

namespace tovrak {

// A keypad key: large, never taken by Enter unless it is the default key.
QPushButton* KeypadKey(const QString& caption, const QString& name, QWidget* parent);
// The back key: an arrow picture, no caption.
QPushButton* BackKey(QWidget* parent);
// Runs a keypad modally in the bottom-right corner with `display` showing
// `pvDefault`. True when the keypad set `confirmed`: `out` then holds the
// display's text; otherwise `out` is untouched.
bool RunKeypad(QDialog& dialog, QLineEdit& display, bool& confirmed, const std::string& pvDefault,
               std::string& out);

// The display field: right-aligned large bold type on light yellow. Taking
// the focus never selects its text, so typing continues at the end.
class KeypadDisplay : public QLineEdit {
  Q_OBJECT
 public:
  KeypadDisplay(int pointSize, QWidget* parent);

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

}  // namespace tovrak
