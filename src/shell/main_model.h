// The main window fmTovrak as a model: its flags and looks, the activity
// log it shows, over the service's state that it observes (the settings it
// shows and edits, the pass's progress, whether the service runs). The Qt
// window only displays this state and forwards clicks; everything here
// runs without Qt. The service never sees it.
#pragma once

#include <string>

#include "base/activity_log.h"
#include "base/grid.h"
#include "service/activity_fold.h"
#include "service/service_state.h"
#include "shell/board_page.h"

namespace tovrak {

// Visible and enabled state of one control.
struct ControlState {
  bool visible = true;
  bool enabled = true;
};

enum class WindowState { Normal, Minimized };

class MainModel {
 public:
  // `state` must outlive the model.
  explicit MainModel(ServiceState& state);
  ~MainModel();
  MainModel(const MainModel&) = delete;
  MainModel& operator=(const MainModel&) = delete;

  // The service the window shows: its settings are the "設定" tab's, its
  // pass the "系統狀態" tab's, its timers the window's.
  ServiceState& service;

  // --- the "設定" tab ---
  int optDBProvider = 0;  // 0 "SQL Server" (selected initially), 1 "Postgres"

  // --- window state ---
  bool HideInTray = false;
  int MaxLogRows = 1000;
  // Off: every entry is a line of its own, as the activity log has them.
  bool FoldRepeats = true;

  // --- "系統狀態" tab ---
  // The buttons follow whether the service runs: 啟動 while stopped, 暫停
  // while running; the commands that change what a pass works with are
  // enabled only while it is stopped.
  ControlState cmdStart() const { return {!service.running, true}; }
  ControlState cmdStop() const { return {service.running, true}; }
  ControlState StoppedOnly() const { return {true, !service.running}; }
  ControlState cmdSeconds() const { return StoppedOnly(); }
  ControlState cmdDataSource() const { return StoppedOnly(); }
  ControlState cmdBackupDir() const { return StoppedOnly(); }
  ControlState cmdPOTime() const { return StoppedOnly(); }
  // The lamps show the service's state: green while it runs and waits for
  // the next pass, amber during a pass, red while it is paused or stopped
  // or when the database could not be opened (its tooltip says why).
  ControlState shpGo() const { return {service.running && !service.busy && !NoDatabase(), true}; }
  ControlState shpWait() const { return {service.running && service.busy, true}; }
  ControlState shpError() const { return {!service.running || NoDatabase(), true}; }
  std::string shpErrorToolTip() const;
  // The last attempt to open the headquarters database failed.
  bool NoDatabase() const { return !service.connectFailure.empty(); }
  Grid fgSysLog;  // activity log: "時間|類型|訊息", newest first

  // --- "分店狀態" tab ---
  BoardPage board;

  // --- header, status band, window ---
  std::string lblHead0Caption = "Tovrak";
  std::string lblHead0ToolTip = "3.1";
  std::string lblHead1Caption = "自動接收服務";
  std::string lblHead1ToolTip;
  std::string lblHead2Caption;
  std::string lblMode = "作業模式";
  std::string lblStatus = "連線狀態";
  int currentTab = 0;  // 0 "系統狀態", 1 "設定", 2 "其它", 3 "分店狀態"
  WindowState windowState = WindowState::Normal;
  int windowLeft = -1, windowTop = -1;

  // --- tray ---
  bool trayIconAdded = false;
  std::string trayIconFile;  // picture beside the executable, empty: built-in icon
  std::string trayTip;
  // Trouble the tray shows with its other icon: a store in 失敗 on the
  // board, or a database that cannot be opened.
  bool TrayTrouble() const;
  // The tray's tooltip: trayTip, then what the trouble is ("資料庫無法連線",
  // the stores in 失敗).
  std::string TrayToolTip() const;

  // Window load: header tooltips and date, login name, version in the
  // status panel, InitForm, then minimized.
  void Form_Load();
  // The stopped service with its automatic start armed, the tray icon.
  void InitForm();
  // Loads the service's settings from the INI file (LoadServiceSettings)
  // and sets the window state that follows them: the tray option, the
  // provider's option button.
  void InitParam();
  // Follows the service before the window is drawn: a start brings the
  // "系統狀態" tab to the front; a failed connection is told on the board
  // (which cannot be read without one).
  void Follow();

  // Shows every later entry of `log` in fgSysLog, until the model goes (at
  // most one log at a time; `log` must outlive the model or a later call).
  void ShowActivityOf(ActivityLog& log);
  // Adds an activity log entry on top; the oldest goes when MaxLogRows are
  // shown. An entry identical (type and message) to the last line shown
  // for its subject (ActivitySubject: its file, or the entry itself) is
  // folded into that line where it stands: its message gets RepeatSuffix,
  // the count and the time of the last repetition. A start or pause of
  // the service begins afresh.
  void ShowActivity(const ActivityEntry& entry);
  // "清除": removes every entry, keeps the header.
  void cmdClear_Click();
  // Click on the status panel: empties it.
  void elaMsg_Click() { service.status.caption.clear(); }

 private:
  // The line last shown for each subject, named by its number; its row is
  // found by that number (rows are added on top and leave at the bottom,
  // kept in RowData).
  int RowOf(long number) const;
  RepeatFolding folding_;
  long lastNumber_ = 0;
  ActivityLog* shownLog_ = nullptr;
  int shownToken_ = 0;
  bool sawRunning_ = false;
  std::string sawFailure_;
};

}  // namespace tovrak
