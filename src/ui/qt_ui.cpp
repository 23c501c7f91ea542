#include "ui/qt_ui.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>

#include "ui/qt_text.h"

namespace tovrak {

void QtUi::ProcessEvents() {
  if (beforeEvents) beforeEvents();
  QCoreApplication::processEvents();
  if (exitRequested_) std::_Exit(0);
}

void QtUi::Beep() { QApplication::beep(); }

void QtUi::Warn(const std::string& title, const std::string& text) {
  QMessageBox::warning(QApplication::activeWindow(), Q(title), Q(text));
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
