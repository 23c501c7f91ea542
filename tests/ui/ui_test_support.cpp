/*
 * Creates and removes the test program directory, fake clock and counting UI over each
 * ProgramDir's lifetime, and queues actions to run inside the next modal loop.
 */
#include "ui_test_support.h"

#include <QApplication>
#include <QWidget>
#include <cstdlib>

#include "base/app_info.h"
#include "base/global_settings.h"

namespace tovrak::test {

ProgramDir::ProgramDir() { EnterProgramDir(dir, clock, ui); }

ProgramDir::~ProgramDir() { LeaveProgramDir(); }

void WhileModal(std::function<void()> actions) {
  QTimer::singleShot(0, qApp, [actions] {
    actions();
    // Up to five nested modal widgets left open by the actions are hidden, so the caller's modal
    // call returns.
    for (int i = 0; i < 5; ++i)
      if (QWidget* open = QApplication::activeModalWidget()) open->hide();
  });
}

}  // namespace tovrak::test
