// Tovrak, the automatic receiving service: start-up, then the window until
// the program is asked to end. Built without the window, it keeps the
// window's model running on the terminal.
#include <string>

#include "base/activity_log.h"
#include "base/app_info.h"
#include "base/global_settings.h"
#include "db/headquarters.h"
#include "shell/main_model.h"
#include "shell/scheduler.h"
#include "shell/startup.h"
#include "shell/store_board.h"

#ifdef TOVRAK_UI
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "shell/board_page.h"
#include "shell/dialog_port.h"
#include "ui/fm_tovrak.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_text.h"
#include "ui/qt_ui.h"
#else
#include <csignal>
#include <cstdio>
#endif

namespace {

// The exit code when start-up ends the program, or -1 to go on. Another
// instance running ends this one at once, silently.
int EndCode(tovrak::StartResult r) {
  return r == tovrak::StartResult::Ok ? -1 : r == tovrak::StartResult::AlreadyRunning ? 0 : 1;
}

// SIGINT and SIGTERM, blocked so that they are taken where the program waits for them.
sigset_t BlockEndSignals() {
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGINT);
  sigaddset(&endSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &endSignals, nullptr);
  return endSignals;
}

#ifdef TOVRAK_UI
// One line per activity entry on the terminal.
void PrintActivity(const tovrak::ActivityEntry& e) {
  std::printf("%s  %s  %s\n", e.time.c_str(), e.type.c_str(), e.message.c_str());
  std::fflush(stdout);
}

// SIGINT and SIGTERM arrive as a readable descriptor, so an end request
// is handled on the window's thread like the exit button.
int EndSignalFd() {
  const sigset_t endSignals = BlockEndSignals();
  return signalfd(-1, &endSignals, SFD_CLOEXEC | SFD_NONBLOCK);
}

int Run(int argc, char** argv) {
  using namespace tovrak;
  const int endFd = EndSignalFd();
  QApplication app(argc, argv);
  app.setApplicationDisplayName(Q(App().title));
  // Hidden in the tray the window is closed to Qt, yet the program runs on.
  app.setQuitOnLastWindowClosed(false);
  QtUi ui;
  SetUi(&ui);

  SingleInstance instance;
  if (const int code = EndCode(Main(instance)); code >= 0) return code;
  ActivityLog activity;
  Headquarters hq;
  MainModel model;
  model.ShowActivityOf(activity);
  Scheduler service(model, hq, activity);
  // Without a screen nobody sees the window: the activity log goes to the terminal.
  if (QGuiApplication::platformName() == "offscreen") activity.Subscribe(PrintActivity);
  BoardControl board(model, hq);
  fmTovrak window(model, service);
  window.SetBoardControl(&board);
  QtDialogs dialogs(&window);
  SetDialogs(&dialogs);
  ui.beforeEvents = [&window] { window.Refresh(); };
  window.onExit = [&ui] { ui.RequestExit(); };
  QSocketNotifier endRequest(endFd, QSocketNotifier::Read);
  QObject::connect(&endRequest, &QSocketNotifier::activated, &window, [&window, endFd] {
    signalfd_siginfo info;
    while (::read(endFd, &info, sizeof info) > 0) {
    }
    window.cmdExit_Click();
  });
  window.Form_Load();
  window.Show();
  const int rc = app.exec();
  ui.beforeEvents = nullptr;
  SetDialogs(nullptr);
  SetUi(nullptr);
  return rc;
}
#else
int Run(int, char**) {
  using namespace tovrak;
  // The end request is taken synchronously, whenever it comes.
  const sigset_t endSignals = BlockEndSignals();
  SingleInstance instance;
  if (const int code = EndCode(Main(instance)); code >= 0) return code;
  MainModel window;
  window.Form_Load();

  std::printf("%s %s %s\n", window.lblHead0Caption.c_str(), window.lblHead1Caption.c_str(),
              VersionText().c_str());
  std::printf("設定: %s\n", GlobalSettings.IniFile.c_str());
  std::printf("  資料檢查間隔(秒) %s, 主機名稱 %s, 資料檔路徑 %s, 資料庫 %s, 轉入銷售檔時間 %s\n",
              window.settings.CheckInterval.c_str(), window.settings.DataSource.c_str(),
              window.settings.OrderDir.c_str(), window.settings.DBProvider.c_str(),
              window.settings.POTime.c_str());
  std::printf("狀態: %s (停止)\n", window.elaMsg.caption.c_str());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&endSignals, &sig);
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // Tovrak --board [YYYY/MM/DD]: the store board on the terminal, for a
  // monitoring system; no window, no single-instance mark (the service may run).
  if (argc >= 2 && std::string(argv[1]) == "--board") {
    if (argc > 3) {
      std::fprintf(stderr, "用法: %s --board [YYYY/MM/DD]\n", argv[0]);
      return tovrak::kBoardBadUsage;
    }
    return tovrak::PrintBoard(argc == 3 ? argv[2] : "", stdout);
  }
  return Run(argc, argv);
}
