// The commands of the "設定" tab and the manual re-transfer of the
// "系統狀態" tab: each changes the live setting and the INI file together
// (WriteSetting: the key in its own section, the value as the command gives it).
// Dialogs are opened through Dialogs(), the service reached through
// ServiceControl. Every handler catches its own errors under its label.
#pragma once

#include <string>

namespace tovrak {

class MainModel;
class ServiceControl;

// Checks a four-digit time "HHMM" and makes it "HH:MM". Empty text gives
// `allowNull`. Anything but exactly four digits, an hour over 23 or a
// minute over 59 gives false and the reason in `errMsg`; `time` is then
// left as it was.
bool CheckTime(std::string& time, std::string& errMsg, bool allowNull);

inline constexpr char kMsgFourDigits[] = "請輸入四碼數字";
inline constexpr char kMsgHours[] = "小時要在0-23之間";
inline constexpr char kMsgMinutes[] = "分鐘要在0-59之間";
inline constexpr char kMsgNoFolder[] = "找不到您所設定的資料夾";

class SettingsCommands {
 public:
  // Both must outlive the commands.
  SettingsCommands(MainModel& model, ServiceControl& service) : m_(model), service_(service) {}

  void cmdSeconds_Click();
  // The validation handlers return false to refuse: the focus stays in the field.
  bool txtCheckInterval_Validate();
  void cmdPOTime_Click();
  void cmdDataSource_Click();
  bool txtDataSource_Validate();
  // `index` 0 "SQL Server", 1 "Postgres".
  void optDBProvider_Click(int index);
  void cmdBackupDir_Click();
  bool txtOrderDir_Validate();
  void cmdSetFTPRoot_Click();
  void chkHideInTray_Click(bool ticked);
  void cmdWriteOrderByDate_Click();

 private:
  // Shared by the two directory buttons: choose, then check and save.
  void ChooseDir(std::string& field, const char* key);

  MainModel& m_;
  ServiceControl& service_;
};

// Mouse actions on the tray icon, numbered as the window messages that
// describe them.
inline constexpr int kTrayLeftDown = 513;
inline constexpr int kTrayLeftUp = 514;
inline constexpr int kTrayLeftDouble = 515;
inline constexpr int kTrayRightDown = 516;
inline constexpr int kTrayRightUp = 517;
inline constexpr int kTrayMiddleUp = 520;

// A mouse action on the tray icon. Returns true when the window must be
// shown again (only a left-button release, only with the tray option read
// at start-up); the model's window state is then normal.
bool TrayIcon_MouseDown(MainModel& m, int message);

// Whether minimizing hides the window: only with the tray option and an
// icon actually shown, so that the window never becomes unreachable.
bool HidesWhenMinimized(const MainModel& m, bool trayIconShown);

// "清除" beside "指定日期重轉銷售": shows the date of a fixed probe file in a
// message box; a missing file is said so.
void Command1_Click();
inline constexpr char kCommand1File[] = "/tmp/AAA.txt";

}  // namespace tovrak
