// frmANumKey: the keypad with letters, digits and a few signs. Its display
// field is an ordinary text field that also takes typing; every on-screen
// key but confirm and leave hands the focus back to it, caret at the end.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

namespace tovrak {

class frmANumKey : public QDialog {
  Q_OBJECT
 public:
  explicit frmANumKey(QWidget* parent = nullptr);

  // As frmNumKey::ShowInput2; with an empty `pvHeader` the status line is empty.
  bool ShowInput2(std::string& pvInputText, const std::string& pvHeader,
                  const std::string& pvDefault = "");

  QLineEdit* txtDisp;
  QLabel* elaMsg;
  QPushButton* cmdChar[31];  // 1 to 30: "A".."Z", "%", a hidden key, ".", "-"; [0] unused
  QPushButton* cmdNum[11];   // "0" to "9", and "00" as 10
  QPushButton* cmdBack;
  QPushButton* cmdClear;
  QPushButton* cmdExit;
  QPushButton* cmdEnter;
  bool InputOK = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // After an on-screen key typing continues at the end of the text.
  void Append(const QString& text);
  void BackToDisplay();
  void Confirm();
};

}  // namespace tovrak
