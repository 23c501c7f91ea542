// frmNumKey: the numeric keypad. Digits, "00" and "." on large keys; the
// display field takes keys only through the keypad, never by typing into
// it. Hidden, not destroyed, between uses.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

namespace tovrak {

class frmNumKey : public QDialog {
  Q_OBJECT
 public:
  explicit frmNumKey(QWidget* parent = nullptr);

  // Opens the keypad modally with `pvDefault` shown. True when confirmed
  // ("確定" or Enter): `pvInputText` then holds the text. False when left
  // ("離開", Escape): `pvInputText` is untouched. A non-empty `pvHead` is
  // caption and status line.
  bool ShowInput2(std::string& pvInputText, const std::string& pvHead,
                  const std::string& pvDefault = "");

  QLineEdit* txtDisp;
  QLabel* elaMsg;
  QPushButton* cmdNum[11];  // "0" to "9", and "00" as 10
  QPushButton* cmdPoint;
  QPushButton* cmdBack;
  QPushButton* cmdClear;
  QPushButton* cmdExit;
  QPushButton* cmdEnter;
  bool InputOK = false;

 protected:
  // Key preview: the keypad sees every key before its keys and field.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Append(const QString& text);
  void Back();
  void Confirm();
  void Leave();
};

}  // namespace tovrak
