/*
 * Validates a text field when the focus leaves it. The event filter sees the field's focus-out and
 * either runs the check at once or, when the widget taking the focus is marked to skip validation,
 * records the check as owed. The application-wide focusChanged signal later runs an owed check
 * once the focus reaches an unmarked control of the same window. running_ keeps a check from
 * starting another while it runs.
 */
#include "ui/field_validation.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

namespace tovrak {

namespace {
constexpr char kSkipsValidation[] = "tovrakSkipsValidation";
}

FieldValidation::FieldValidation(QLineEdit* field, std::function<bool()> validate)
    : QObject(field), field_(field), validate_(std::move(validate)) {
  field->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

void FieldValidation::SkipsValidation(QWidget* control) {
  control->setProperty(kSkipsValidation, true);
}

bool FieldValidation::Skips(const QWidget* control) {
  return control && control->property(kSkipsValidation).toBool();
}

bool FieldValidation::eventFilter(QObject* watched, QEvent* event) {
  // Focus lost to another window's activation or to an open popup is not a move inside the window,
  // so no check runs.
  if (watched == field_ && event->type() == QEvent::FocusOut && !running_) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      // The application's focus widget is already the one that takes it.
      if (Skips(QApplication::focusWidget()))
        owed_ = true;
      else
        Validate();
    }
  }
  return QObject::eventFilter(watched, event);
}

void FieldValidation::FocusChanged(QWidget* now) {
  // An owed check waits while the focus sits on another skipping control or goes nowhere.
  if (!owed_ || running_ || !now || Skips(now)) return;
  // Focus in another window (a dialog the button opened) keeps the check owed.
  if (now->window() != field_->window()) return;
  owed_ = false;
  // Returning to the field itself only clears the debt.
  if (now != field_) Validate();
}

void FieldValidation::Validate() {
  running_ = true;
  const bool accepted = validate_();
  running_ = false;
  // The zero-delay timer puts the focus back after the focus change in progress has finished.
  if (!accepted) QTimer::singleShot(0, field_, [f = field_] { f->setFocus(); });
}

}  // namespace tovrak
