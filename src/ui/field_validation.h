// Validation of a text field when the input focus leaves it for another
// control of the same window: `validate` returns false to refuse, and the
// focus then goes back into the field. Leaving for another window (a
// dialog the validation itself opens, say) does not validate.
#pragma once

#include <QObject>
#include <functional>

class QLineEdit;

namespace tovrak {

class FieldValidation : public QObject {
  Q_OBJECT
 public:
  // Installs itself on `field`, which owns it.
  FieldValidation(QLineEdit* field, std::function<bool()> validate);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* field_;
  std::function<bool()> validate_;
  bool running_ = false;
};

}  // namespace tovrak
