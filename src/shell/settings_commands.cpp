/*
 * Handlers for the settings commands that keep a live field of the model's service settings and
 * its key in the INI file in step, plus a few free functions for the tray icon and a probe file.
 * Each handler gets input from a dialog reached through Dialogs() or from the field itself, checks
 * it, reports a refusal on the service status line or in a message box, and then writes the key.
 * The INI path is read from GlobalSettings on every write. The re-transfer command needs a service
 * that has a connection and is not running before it hands a day to ServiceControl.
 */
#include "shell/settings_commands.h"

#include "base/app_info.h"
#include "base/clock.h"
#include "base/date_format.h"
#include "base/file_system.h"
#include "base/global_settings.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/text.h"
#include "base/ui_port.h"
#include "service/service_control.h"
#include "service/status_panel.h"
#include "shell/dialog_port.h"
#include "shell/main_model.h"

namespace tovrak {

namespace {
// Returns a reference to the global path rather than a copy, so a path changed in GlobalSettings
// is used from the next write on.
const std::string& Ini() { return GlobalSettings.IniFile; }

// An empty string counts as all digits, so callers must check the length themselves, as CheckTime
// does.
bool AllDigits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}
}  // namespace

bool CheckTime(std::string& time, std::string& errMsg, bool allowNull) {
  try {
    // Empty text leaves both `time` and `errMsg` untouched.
    if (time.empty()) return allowNull;
    // Only digits: a decimal point would make a time like "12:.5" that the
    // clock never shows.
    if (time.size() != 4 || !AllDigits(time)) {
      errMsg = kMsgFourDigits;
      return false;
    }
    // Cannot throw here, since both halves are two digits. "0930" gives hours 9 and minutes 30,
    // and "2400" stops at the hour check.
    const int hours = std::stoi(time.substr(0, 2));
    const int minutes = std::stoi(time.substr(2, 2));
    if (hours > 23) {
      errMsg = kMsgHours;
      return false;
    }
    if (minutes > 59) {
      errMsg = kMsgMinutes;
      return false;
    }
    // "0930" becomes "09:30". This is the only path that rewrites `time`.
    time = time.substr(0, 2) + ":" + time.substr(2, 2);
    return true;
  } catch (...) {
    LogError("fmSetParam_CheckTime", CurrentError());
    return false;
  }
}

void SettingsCommands::cmdSeconds_Click() {
  try {
    std::string input;
    // A cancelled dialog leaves both the file and the field as they were.
    if (!Dialogs().ShowInput2(Keypad::Numeric, input, "請輸入間隔秒數", "")) return;
    // The file gets the number, the field the text as entered.
    WriteSetting(Ini(), "CheckInterval", NumberText(Val(input)));
    m_.service.settings.CheckInterval = input;
  } catch (...) {
    LogError("fmAutoSend_cmdSeconds_Click", CurrentError());
  }
}

bool SettingsCommands::txtCheckInterval_Validate() {
  bool accept = true;
  try {
    // Trims the field in place, so the trimmed text is what is shown and saved.
    m_.service.settings.CheckInterval = Trim(m_.service.settings.CheckInterval);
    // "0" gives 0 and is refused. Errors caught below keep whatever `accept` already holds.
    if (Val(m_.service.settings.CheckInterval) <= 0) {
      DispElaMsg(m_.service.status, "檢查的間隔要大於零秒");
      accept = false;
    }
    WriteSetting(Ini(), "CheckInterval", m_.service.settings.CheckInterval);
  } catch (...) {
  }
  return accept;
}

void SettingsCommands::cmdPOTime_Click() {
  try {
    std::string input;
    if (!Dialogs().ShowInput2(Keypad::Numeric, input, "轉入時間(四碼數字)", "")) return;
    // Empty input skips the check and is stored as an empty time, which clears the setting. Other
    // input is saved in its "HH:MM" form.
    if (!input.empty()) {
      std::string message;
      if (!CheckTime(input, message, false)) {
        DispElaMsg(m_.service.status, message);
        return;
      }
    }
    m_.service.settings.POTime = input;
    WriteSetting(Ini(), "POTime", Trim(m_.service.settings.POTime));
  } catch (...) {
    ReportError("fmTovrak_cmdPOTime_Click", CurrentError());
  }
}

void SettingsCommands::cmdDataSource_Click() {
  try {
    // Both database kinds take a host name as well as an address.
    std::string input;
    // The dialog's result is not checked. Only empty text keeps the old host name.
    Dialogs().ShowInput2(Keypad::Alphanumeric, input, "請輸入POS主機名稱", "");
    if (input.empty()) return;
    m_.service.settings.DataSource = input;
    WriteSetting(Ini(), "DataSource", input);
  } catch (...) {
    LogError("fmVadaZU_cmdDataSource_Click", CurrentError());
  }
}

bool SettingsCommands::txtDataSource_Validate() {
  bool accept = true;
  try {
    if (Trim(m_.service.settings.DataSource).empty()) {
      DispElaMsg(m_.service.status, "主機名稱不可以為空值");
      accept = false;
    }
    WriteSetting(Ini(), "DataSource", m_.service.settings.DataSource);
  } catch (...) {
  }
  return accept;
}

void SettingsCommands::optDBProvider_Click(int index) {
  try {
    // Any index but 1, including a negative one, selects 0 and "SQL".
    m_.optDBProvider = index == 1 ? 1 : 0;
    m_.service.settings.DBProvider = index == 1 ? "POSTGRES" : "SQL";
    WriteSetting(Ini(), "DBProvider", m_.service.settings.DBProvider);
  } catch (...) {
    LogError("fmTovrak_optDBProvider_Click", CurrentError());
  }
}

void SettingsCommands::ChooseDir(std::string& field, const char* key) {
  SelectDir(field);
  // A cancelled choice still checks and saves the field as it stands.
  if (field.empty()) return;
  if (DirExists(field))
    WriteSetting(Ini(), key, field);
  else
    Dialogs().ShowMsg(kMsgNoFolder, 10);
}

void SettingsCommands::cmdBackupDir_Click() {
  try {
    ChooseDir(m_.service.settings.OrderDir, "OrderDir");
  } catch (...) {
    LogError("fmVadaZU_cmdBackupDir_Click", CurrentError());
  }
}

bool SettingsCommands::txtOrderDir_Validate() {
  try {
    // An empty field is accepted without a write, so the file keeps its last folder.
    if (m_.service.settings.OrderDir.empty()) return true;
    if (DirExists(m_.service.settings.OrderDir)) {
      WriteSetting(Ini(), "OrderDir", m_.service.settings.OrderDir);
      return true;
    }
    Dialogs().ShowMsg(kMsgNoFolder, 10);
    return false;
  } catch (...) {
    // An error accepts the field rather than trapping the focus in it.
    return true;
  }
}

void SettingsCommands::cmdSetFTPRoot_Click() {
  try {
    ChooseDir(m_.service.settings.FTPRoot, "FTPRoot");
  } catch (...) {
    LogError("fmTovrak_cmdSetFTPRoot_Click", CurrentError());
  }
}

void SettingsCommands::chkHideInTray_Click(bool ticked) {
  try {
    // Only the file changes: the tray follows it from the next start on.
    m_.service.settings.HideForm = ticked;
    WriteSetting(Ini(), "HideForm", ticked ? "Y" : "N");
  } catch (...) {
    LogError("fmVadaZU_chkHideInTray_Click", CurrentError());
  }
}

void SettingsCommands::cmdWriteOrderByDate_Click() {
  try {
    // Only while paused after a first start, so that the transfer never
    // runs beside a pass or the daily transfer.
    if (!service_.HasConnection()) {
      DispElaMsg(m_.service.status, "請先啟動服務");
      return;
    }
    if (m_.service.running) {
      DispElaMsg(m_.service.status, "請先暫停本服務");
      return;
    }
    // The transfer gets the day in the one form it reads, never the
    // Calendar display form the picker shows.
    DateTime picked;
    // The picker opens on today. Cancelling it returns without asking anything.
    if (!Dialogs().PickDate(GetClock().Now(), picked)) return;
    // A re-transfer writes that day's sales again: the day is named first.
    const std::string day = FormatDate(picked, "YYYY/MM/DD");
    if (!Dialogs().Confirm("確定要重轉 " + day + " 的銷售?")) return;
    service_.TransferOrdersOf(day);
  } catch (...) {
    ReportError("fmTovrak_cmdWriteOrderByDate_Click", CurrentError());
  }
}

bool TrayIcon_MouseDown(MainModel& m, int message) {
  bool show = false;
  // Only a left-button release (514) with the tray option shows the window. A press (513) returns
  // false.
  if (m.HideInTray && message == kTrayLeftUp) {
    // Pending events are handled before the window state is set back to normal.
    Ui().ProcessEvents();
    m.windowState = WindowState::Normal;
    show = true;
  }
  // The cursor is restored after any tray message, not only after the one that shows the window.
  if (m.HideInTray) Ui().RestoreCursor();
  return show;
}

bool HidesWhenMinimized(const MainModel& m, bool trayIconShown) {
  return m.HideInTray && trayIconShown;
}

void Command1_Click() {
  std::string text;
  // Both a missing file and a file whose details cannot be read lead to the "找不到檔案" text with the
  // file's name.
  if (const auto info = FileExists(kCommand1File) ? GetFileInfo(kCommand1File) : std::nullopt)
    text = GeneralDateTime(LocalDateTime(info->modified));
  else
    text = std::string("找不到檔案 ") + kCommand1File;
  Ui().Inform(App().title, text);
}

}  // namespace tovrak
