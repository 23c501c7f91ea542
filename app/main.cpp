// Tovrak, the automatic receiving service: start-up, then the window's
// model until the program is asked to end.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "base/app_info.h"
#include "base/global_settings.h"
#include "shell/main_model.h"
#include "shell/startup.h"

int main() {
  using namespace tovrak;
  // The end request is taken synchronously, whenever it comes.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGINT);
  sigaddset(&endSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &endSignals, nullptr);
  SingleInstance instance;
  switch (Main(instance)) {
    case StartResult::AlreadyRunning:
      return 0;  // another instance runs: end at once, silently
    case StartResult::Failed:
      return 1;
    case StartResult::Ok:
      break;
  }
  MainModel window;
  window.Form_Load();

  std::printf("%s %s %s\n", window.lblHead0Caption.c_str(), window.lblHead1Caption.c_str(),
              VersionText().c_str());
  std::printf("設定: %s\n", GlobalSettings.IniFile.c_str());
  std::printf("  資料檢查間隔(秒) %s, 主機名稱 %s, 資料檔路徑 %s, 資料庫 %s, 轉入銷售檔時間 %s\n",
              window.txtCheckInterval.c_str(), window.txtDataSource.c_str(),
              window.txtOrderDir.c_str(), window.DBProvider.c_str(), window.txtPOTime.c_str());
  std::printf("狀態: %s (停止)\n", window.elaMsg.caption.c_str());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&endSignals, &sig);
  return 0;
}
