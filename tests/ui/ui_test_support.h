// Helpers for the widget tests: the program's files in a temporary
// directory with a hand-moved clock, a UiPort that counts beeps instead of
// sounding them, and a way to act inside a modal dialog.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "ui/qt_ui.h"

namespace tovrak::test {

// Counts beeps and records warnings; never opens a box.
class CountingUi : public QtUi {
 public:
  void Beep() override { ++beeps; }
  void Warn(const std::string&, const std::string& text) override { warnings.push_back(text); }
  void Inform(const std::string&, const std::string& text) override { informs.push_back(text); }
  int beeps = 0;
  std::vector<std::string> warnings;
  std::vector<std::string> informs;
};

// A program directory "Tovrak" with GlobalSettings pointing into it, the
// fake clock and the counting UI installed; all undone on destruction.
class ProgramDir {
 public:
  ProgramDir();
  ~ProgramDir();
  TempDir dir;
  FakeClock clock;
  CountingUi ui;
};

// Runs `actions` as soon as the modal loop that the caller starts next is
// running; whatever the actions leave open is closed afterwards, so a
// failed check never leaves a test waiting.
void WhileModal(std::function<void()> actions);

}  // namespace tovrak::test
