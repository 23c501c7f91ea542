#include "shell/main_model.h"

#include "base/app_info.h"
#include "base/clock.h"
#include "base/date_format.h"
#include "base/error_labels.h"
#include "base/file_system.h"
#include "base/global_settings.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/text.h"
#include "base/ui_port.h"
#include "base/user_store.h"

namespace tovrak {

namespace {
constexpr int kStartDelayMs = 30000;
}  // namespace

MainModel::MainModel() {
  fgSysLog.Reset(3, 1);
  fgFactory.Reset(2, 1);
  fgFactory.SetFormatString("代號|工廠別");
}

MainModel::~MainModel() {
  if (shownLog_) shownLog_->Unsubscribe(shownToken_);
}

void MainModel::ShowActivityOf(ActivityLog& log) {
  if (shownLog_) shownLog_->Unsubscribe(shownToken_);
  shownLog_ = &log;
  shownToken_ = log.Subscribe([this](const ActivityEntry& e) { ShowActivity(e); });
}

void MainModel::Form_Load() {
  try {
    const std::string exe = App().path + kPathSep + App().exeName;
    if (const auto info = FileExists(exe) ? GetFileInfo(exe) : std::nullopt)
      lblHead0ToolTip = "檔案日期:" + GeneralDateTime(LocalDateTime(info->modified));
    lblHead1ToolTip = VersionText();
    lblHead2Caption = DBDateDisp(GetClock().Now());
    lblStatus = LeftChars(GetLoginName(), 20);
    elaMsg.caption = VersionText();
    lblMode.clear();
    Ui().ProcessEvents();
    InitForm();
    windowState = WindowState::Minimized;
  } catch (...) {
    LogError("Form_Load", CurrentError());
  }
}

void MainModel::InitForm() {
  try {
    windowLeft = 0;
    windowTop = 0;
    CycleBusy = false;
    fgSysLog.Reset(3, 1);
    fgSysLog.SetFormatString("時間|類型|訊息");
    InitParam();
    SetOffLineMode();
    MaxLogRows = 1000;
    TimerStart = {kStartDelayMs, true};
    DispElaMsg(elaMsg, "本作業30秒後自動啟動");
    if (HideInTray) {
      // A picture named like the executable beside it becomes the icon.
      trayIconFile.clear();
      for (const char* ext : {".ico", ".png"}) {
        const std::string f = App().path + kPathSep + App().exeName + ext;
        if (FileExists(f)) {
          trayIconFile = f;
          break;
        }
      }
      trayTip = App().title;
      trayIconAdded = true;
    }
    currentTab = 0;
  } catch (...) {
    LogError("InitForm", CurrentError());
  }
}

void MainModel::InitParam() {
  try {
    MaxLogRows = 1000;
    // Every key, defaults and the start-up write-backs from the settings table.
    settings = LoadSettings(GlobalSettings.IniFile);
    // The tray follows the option as read here until the next start.
    HideInTray = settings.HideForm;
    if (settings.DBProvider == "SQL") optDBProvider = 0;
    if (settings.DBProvider == "POSTGRES") optDBProvider = 1;
    pass.LastCheckTime = GetSetting("Vastrel", App().exeName, "LastCheckTime");
  } catch (...) {
    LogError("fmAutoSend_InitParam", CurrentError());
  }
}

void MainModel::SetOffLineMode() {
  try {
    cmdStop.visible = false;
    cmdStart.visible = true;
    shpGo.visible = false;
    shpWait.visible = false;
    shpError.visible = true;
    cmdSeconds.enabled = cmdDataSource.enabled = cmdBackupDir.enabled = cmdPOTime.enabled = true;
  } catch (...) {
    LogError("fmVadaZU_SetOffLineMode", CurrentError());
  }
}

void MainModel::SetInitMode() {
  try {
    cmdStop.visible = true;
    cmdStart.visible = false;
    shpGo.visible = false;
    shpWait.visible = false;
    shpError.visible = true;
    cmdSeconds.enabled = cmdDataSource.enabled = cmdBackupDir.enabled = cmdPOTime.enabled = false;
    currentTab = 0;
  } catch (...) {
    LogError("fmVadaZU_SetInitMode", CurrentError());
  }
}

void MainModel::ShowActivity(const ActivityEntry& e) {
  try {
    if (fgSysLog.Rows() > MaxLogRows) fgSysLog.RemoveItem(fgSysLog.Rows() - 1);
    fgSysLog.AddItem(e.time + "\t" + e.type + "\t" + e.message, 1);
  } catch (...) {
    LogError(kWriteFGLogLabel, CurrentError());
  }
}

void MainModel::cmdClear_Click() {
  try {
    fgSysLog.SetRows(1);
  } catch (...) {
    LogError("fmAutoSend_cmdClear_Click", CurrentError());
  }
}

}  // namespace tovrak
