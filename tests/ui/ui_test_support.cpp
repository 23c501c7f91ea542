#include "ui_test_support.h"

#include <QApplication>
#include <QWidget>
#include <cstdlib>

#include "base/app_info.h"
#include "base/global_settings.h"

namespace tovrak::test {

ProgramDir::ProgramDir() {
  SetClock(&clock);
  SetUi(&ui);
  SetAppLocation(dir.path(), "Tovrak");
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  GlobalSettings = {};
  GlobalSettings.IniFile = dir / "Tovrak.INI";
  GlobalSettings.LogFile = dir / "Tovrak.LOG";
  GlobalSettings.ErrFile = dir / "Tovrak.ERR";
  GlobalSettings.Calendar = "YYYY/MM/DD";
  GlobalSettings.DateSep = "/";
}

ProgramDir::~ProgramDir() {
  SetClock(nullptr);
  SetUi(nullptr);
  GlobalSettings = {};
}

void WhileModal(std::function<void()> actions) {
  QTimer::singleShot(0, qApp, [actions] {
    actions();
    for (int i = 0; i < 5; ++i)
      if (QWidget* open = QApplication::activeModalWidget()) open->hide();
  });
}

}  // namespace tovrak::test
