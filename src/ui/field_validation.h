// Validation of a text field when the input focus leaves it for another
// control of the same window: `validate` returns false to refuse, and the
// focus then goes back into the field. Leaving for another window (a
// dialog the validation itself opens, say) does not validate.
//
// Controls marked with SkipsValidation (the buttons that correct a value,
// the exit button) take the focus without validating: a refused value never
// blocks the way to fix it. The check is then owed, and runs when the focus
// moves from such a control on to any other control of the window.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QLineEdit;
class QWidget;

namespace tovrak {

class FieldValidation : public QObject {
  Q_OBJECT
 public:
  // Installs itself on `field`, which owns it.
  FieldValidation(QLineEdit* field, std::function<bool()> validate);

  // Marks `control`: focusing it does not validate the field left.
  static void SkipsValidation(QWidget* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static bool Skips(const QWidget* control);
  // Runs the check; a refusal puts the focus back into the field.
  void Validate();
  void FocusChanged(QWidget* now);

  QLineEdit* field_;
  std::function<bool()> validate_;
  bool running_ = false;
  bool owed_ = false;  // left for a control that skips validation
};

}  // namespace tovrak
