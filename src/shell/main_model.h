// The main window fmTovrak as a model: the settings it shows and edits, its
// flags and looks, the activity log it shows and the pass's progress. The
// Qt window only displays this state and forwards clicks; everything here
// runs without Qt. The service's routines never see it: they work on a
// PassContext.
#pragma once

#include <string>

#include "base/activity_log.h"
#include "base/grid.h"
#include "base/settings.h"
#include "base/status_panel.h"
#include "cycle/pass_status.h"
#include "shell/board_page.h"

namespace tovrak {

// Visible and enabled state of one control.
struct ControlState {
  bool visible = true;
  bool enabled = true;
};

// A window timer: the Qt layer runs a QTimer with these values.
struct TimerState {
  int interval = 0;  // milliseconds
  bool enabled = false;
};

enum class WindowState { Normal, Minimized };

class MainModel {
 public:
  MainModel();
  ~MainModel();
  MainModel(const MainModel&) = delete;
  MainModel& operator=(const MainModel&) = delete;

  // --- live settings (the "設定" tab) ---
  // What the window shows and edits; a pass works on a copy taken when it starts.
  Settings settings;
  int optDBProvider = 0;  // 0 "SQL Server" (selected initially), 1 "Postgres"

  // --- window state ---
  bool HideInTray = false;
  int MaxLogRows = 1000;
  bool CycleBusy = false;

  // --- "系統狀態" tab ---
  PassStatus pass;     // check times, the file being handled, the files of the pass
  long passCount = 0;  // receive passes run since start-up (the board reads after each)
  ControlState cmdStart, cmdStop, shpGo, shpWait, shpError;
  ControlState cmdSeconds, cmdDataSource, cmdBackupDir, cmdPOTime;
  Grid fgSysLog;   // activity log: "時間|類型|訊息", newest first
  Grid fgFactory;  // "代號|工廠別", as loaded with the headquarters connection

  // --- "分店狀態" tab ---
  BoardPage board;
  // True while the board's query waits (it lets events run): the tick holds
  // off, so that no pass or transfer runs inside it.
  bool BoardBusy = false;

  // --- header, status band, window ---
  std::string lblHead0Caption = "Tovrak";
  std::string lblHead0ToolTip = "3.1";
  std::string lblHead1Caption = "自動接收服務";
  std::string lblHead1ToolTip;
  std::string lblHead2Caption;
  std::string lblMode = "作業模式";
  std::string lblStatus = "連線狀態";
  StatusPanel elaMsg;
  int currentTab = 0;  // 0 "系統狀態", 1 "設定", 2 "其它", 3 "分店狀態"
  WindowState windowState = WindowState::Normal;
  int windowLeft = -1, windowTop = -1;

  // --- timers ---
  TimerState TimerStart;  // one-shot start, 30 s after start-up
  TimerState Timer1;      // the one-second tick
  // After a failed automatic start, runs the automatic start again every
  // minute until a start succeeds or the operator starts or pauses.
  TimerState TimerRetry;

  // --- tray ---
  bool trayIconAdded = false;
  std::string trayIconFile;  // picture beside the executable, empty: built-in icon
  std::string trayTip;

  // Window load: header tooltips and date, login name, version in the
  // status panel, InitForm, then minimized.
  void Form_Load();
  void InitForm();
  // Loads the settings from the INI file (LoadSettings, with its write-backs)
  // and sets the window state that follows them: the tray option, the
  // provider's option button, the time of the last pass.
  void InitParam();
  void SetOffLineMode();  // stopped look
  void SetInitMode();     // running look
  bool IsStarted() const { return !cmdStart.visible; }

  // Shows every later entry of `log` in fgSysLog, until the model goes (at
  // most one log at a time; `log` must outlive the model or a later call).
  void ShowActivityOf(ActivityLog& log);
  // Adds an activity log entry on top; the oldest goes when MaxLogRows are shown.
  void ShowActivity(const ActivityEntry& entry);
  // "清除": removes every entry, keeps the header.
  void cmdClear_Click();
  // Click on the status panel: empties it.
  void elaMsg_Click() { elaMsg.caption.clear(); }

 private:
  ActivityLog* shownLog_ = nullptr;
  int shownToken_ = 0;
};

}  // namespace tovrak
