// Tovrak, the automatic receiving service: the command line, start-up, then
// the window until the program is asked to end. Built without the window,
// the same service runs on the terminal (src/service/headless.h).
#include "base/activity_log.h"
#include "base/app_info.h"
#include "base/clock.h"
#include "base/logs.h"
#include "base/ui_port.h"
#include "db/headquarters.h"
#include "service/activity_fold.h"
#include "service/command_line.h"
#include "service/headless.h"
#include "service/journal_lines.h"
#include "service/scheduler.h"
#include "service/service_state.h"
#include "service/startup.h"
#include "service/status_publisher.h"
#include "service/status_server.h"
#include "service/status_snapshot.h"

#ifdef TOVRAK_UI
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <cstdlib>
#include <cstring>

#include "shell/board_page.h"
#include "shell/dialog_port.h"
#include "shell/main_model.h"
#include "ui/fm_tovrak.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_text.h"
#include "ui/qt_translations.h"
#include "ui/qt_ui.h"
#endif

#include <cstdio>

namespace {

// Another instance runs: this one says so and ends before it touches any file.
// A failure in the journal's eyes (systemd shows the unit failed by its exit code).
int AlreadyRunning() {
  std::fprintf(stderr, "%s%s\n", tovrak::IsJournalStream(stderr) ? "<3>" : "",
               tovrak::kAlreadyRunningMessage);
  return tovrak::kAlreadyRunningExit;
}

// The status page listens from start-up on, with the settings just loaded
// (a change of its settings needs a restart). Why it does not listen is one
// warning line, and the service goes on without it.
void StartStatusPage(tovrak::StatusServer& server, const tovrak::Settings& settings) {
  const tovrak::StatusListen listen = server.Start(settings);
  if (listen.warning.empty()) return;
  if (tovrak::IsJournalStream(stderr))
    tovrak::PrintToJournal(stderr, tovrak::kPriorityWarning, listen.warning);
  else
    std::fprintf(stderr, "%s\n", listen.warning.c_str());
  tovrak::WriteLog(listen.warning);
}

// The exit code when start-up ends the program, or -1 to go on.
int EndCode(tovrak::StartResult r) {
  if (r == tovrak::StartResult::AlreadyRunning) return AlreadyRunning();
  if (r == tovrak::StartResult::Ok) return -1;
  tovrak::PrintStopLine(tovrak::kPriorityError,
                        "啟動失敗 (見錯誤記錄 " + tovrak::App().exeName + ".ERR)");
  return 1;
}

#ifdef TOVRAK_UI
int Run(int argc, char** argv) {
  using namespace tovrak;
  // The mark is taken first: a second start touches nothing, not even the
  // toolkit's caches. Someone who started it from the desktop also sees a
  // box, which an end signal still closes (the signals are not yet held).
  SingleInstance instance;
  if (!instance.Acquire(InstanceName())) {
    const int code = AlreadyRunning();
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool screen =
        DisplayProblem().empty() && !(platform && (std::strcmp(platform, "offscreen") == 0 ||
                                                   std::strcmp(platform, "minimal") == 0));
    if (screen) {
      QApplication app(argc, argv);
      QMessageBox::warning(nullptr, Q(App().title), Q(kAlreadyRunningMessage));
    }
    return code;
  }
  // Without a display the toolkit would abort: say why and how to run instead.
  if (const std::string problem = DisplayProblem(); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return kNoDisplayExit;
  }
  // SIGINT and SIGTERM arrive as a readable descriptor, so an end request
  // is handled on the window's thread like the exit button. Held before
  // the toolkit starts its threads, which inherit the mask.
  const int endFd = BlockEndSignals();
  QApplication app(argc, argv);
  InstallQtTranslations();
  app.setApplicationDisplayName(Q(App().title));
  // Hidden in the tray the window is closed to Qt, yet the program runs on.
  app.setQuitOnLastWindowClosed(false);
  QtUi ui;
  SetUi(&ui);

  if (const int code = EndCode(Main(instance)); code >= 0) return code;
  ActivityLog activity;
  Headquarters hq;
  ServiceState state;
  MainModel model(state);
  model.ShowActivityOf(activity);
  Scheduler service(state, hq, activity);
  StatusSnapshots snapshots;
  StatusPublisher publisher(activity, snapshots);
  service.changed = [&publisher](const ServiceState& s) { publisher.Publish(s); };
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
    window.EndProgram();  // an end request never waits for a question
  });
  StatusServer statusPage(snapshots);
  window.Form_Load();
  publisher.Publish(state);
  StartStatusPage(statusPage, state.settings);
  window.Show();
  const int rc = app.exec();
  statusPage.Stop();
  ui.beforeEvents = nullptr;
  SetDialogs(nullptr);
  SetUi(nullptr);
  return rc;
}
#else
// The service on the terminal: its state and scheduler, no window model,
// the activity log on standard output.
int Run(int, char**) {
  using namespace tovrak;
  const int endFd = BlockEndSignals();
  TerminalUi ui(endFd);
  SetUi(&ui);
  TerminalClock clock(endFd);
  SetClock(&clock);
  SingleInstance instance;
  if (const int code = EndCode(Main(instance)); code >= 0) return code;
  ActivityLog activity;
  // Repeated outcomes are folded into counts on the terminal.
  FoldingPrinter printer;
  activity.Subscribe([&printer](const ActivityEntry& e) { printer.Print(e); });
  Headquarters hq;
  ServiceState state;
  Scheduler service(state, hq, activity);
  StatusSnapshots snapshots;
  StatusPublisher publisher(activity, snapshots);
  service.changed = [&publisher](const ServiceState& s) { publisher.Publish(s); };
  StatusServer statusPage(snapshots);
  StartUpHeadless(state);
  publisher.Publish(state);
  StartStatusPage(statusPage, state.settings);
  const int rc = RunHeadless(state, service, endFd, &printer);
  statusPage.Stop();
  SetUi(nullptr);
  SetClock(nullptr);
  return rc;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const tovrak::CommandLine line = tovrak::ParseCommandLine(argc, argv);
  tovrak::SetProgramDirectories(line.configDir, line.dataDir);
  const int answered = tovrak::AnswerCommandLine(line, tovrak::App().exeName, stdout, stderr);
  if (answered >= 0) return answered;
  return Run(argc, argv);
}
