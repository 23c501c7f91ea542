#include "ui/field_validation.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

namespace tovrak {

FieldValidation::FieldValidation(QLineEdit* field, std::function<bool()> validate)
    : QObject(field), field_(field), validate_(std::move(validate)) {
  field->installEventFilter(this);
}

bool FieldValidation::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::FocusOut && !running_) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      running_ = true;
      const bool accepted = validate_();
      running_ = false;
      if (!accepted) QTimer::singleShot(0, field_, [f = field_] { f->setFocus(); });
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tovrak
