/*
 * UiPort on Qt: lets pending events run, beeps, shows boxes, resets the pointer and ends the
 * program. Warnings from service work share one modeless box whose text and count the later
 * warnings update. RequestExit sets a flag that ProcessEvents checks after each pass of events.
 */
#include "ui/qt_ui.h"

#include <QApplication>
#include <cstdlib>

#include "base/service_work.h"
#include "ui/qt_text.h"

namespace tovrak {

QtUi::~QtUi() { delete serviceBox_; }

void QtUi::ProcessEvents() {
  if (beforeEvents) beforeEvents();
  QCoreApplication::processEvents();
  // std::_Exit ends the process at once, without destructors or exit handlers, so a routine that
  // lets events run after RequestExit never resumes.
  if (exitRequested_) std::_Exit(0);
}

void QtUi::Beep() { QApplication::beep(); }

void QtUi::Warn(const std::string& title, const std::string& text) {
  if (!ServiceWork::UnderWay()) {
    QMessageBox::warning(QApplication::activeWindow(), Q(title), Q(text));
    return;
  }
  // A modal box here would hold the tick, and with it every pass, until
  // someone answers it.
  if (!serviceBox_) {
    // Deleted on close, which nulls the QPointer: the next service warning then opens a fresh box
    // with its count reset.
    serviceBox_ = new QMessageBox(QMessageBox::Warning, Q(title), {}, QMessageBox::Ok);
    serviceBox_->setObjectName("serviceWarning");
    serviceBox_->setAttribute(Qt::WA_DeleteOnClose);
    serviceBox_->setWindowModality(Qt::NonModal);
    serviceWarnings_ = 0;
    serviceBox_->show();
  }
  ++serviceWarnings_;
  serviceBox_->setText(Q(text));
  serviceBox_->setWindowTitle(
      serviceWarnings_ > 1 ? Q(title) + QString(" (%1)").arg(serviceWarnings_) : Q(title));
}

void QtUi::Inform(const std::string& title, const std::string& text) {
  QMessageBox::information(QApplication::activeWindow(), Q(title), Q(text));
}

void QtUi::RestoreCursor() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void QtUi::RequestExit() {
  exitRequested_ = true;
  QCoreApplication::exit(0);
}

}  // namespace tovrak
