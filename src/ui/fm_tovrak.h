// The main window fmTovrak: header band, the four tabs, the status band,
// the two timers and the tray icon. It shows the MainModel and forwards
// every click and timer to the core, then shows the model again; it keeps
// no state of its own beyond what Qt needs.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "shell/settings_commands.h"

namespace tovrak {

class BoardControl;
class BoardTab;
class MainModel;
class ServiceControl;
class StatusTab;
class SettingsTab;
class OtherTab;
class StatusPanelWidget;

class fmTovrak : public QWidget {
  Q_OBJECT
 public:
  // Whether the desktop offers a tray; injectable for tests.
  using TrayCheck = std::function<bool()>;

  // `model` and `service` must outlive the window. Without `trayAvailable`
  // the platform is asked.
  fmTovrak(MainModel& model, ServiceControl& service, TrayCheck trayAvailable = {},
           QWidget* parent = nullptr);
  ~fmTovrak() override;

  // The window's load: the model's Form_Load, the tray icon when the model
  // asks for it, then the model shown. Call once, before Show().
  void Form_Load();
  // Shows the window in the model's state (minimized after the load).
  void Show();
  // Shows the model's current state in the widgets, timers and tray.
  void Refresh();
  // "&Z結束": while the service runs it asks first ("服務執行中,確定要結束?");
  // then EndProgram.
  void cmdExit_Click();
  // Empties the status panel, removes the tray icon and ends, without a
  // question (an end signal, an answered exit).
  void EndProgram();
  // The two timers' events: the service's automatic start or tick runs, a
  // tick that falls due while the previous one still runs (it lets events
  // run) is dropped.
  void TimerStart_Timer();
  void Timer1_Timer();
  // "啟動服務" and "暫停服務": the service starts or pauses.
  void cmdStart_Click();
  void cmdStop_Click();
  // The tray watch: while the model asks for a tray icon that could not be
  // added (no tray yet, as when the program starts before the desktop's
  // panel), the tray is looked for again every few seconds; once one is
  // there the icon is added as the load would have added it.
  void TrayWatch_Timer();
  // The store board's reader (not owned; must outlive the window): its
  // buttons and the read after each tick. Without one the tab only shows
  // the model.
  void SetBoardControl(BoardControl* board) { board_ = board; }
  // What ending the program does; QCoreApplication::exit(0) by default.
  std::function<void()> onExit;

  StatusTab* statusTab() const { return statusTab_; }
  SettingsTab* settingsTab() const { return settingsTab_; }
  OtherTab* otherTab() const { return otherTab_; }
  BoardTab* boardTab() const { return boardTab_; }
  QTabWidget* tabPage() const { return tabPage_; }
  StatusPanelWidget* elaMsg() const { return elaMsg_; }
  QLabel* lblHead(int i) const { return lblHead_[i]; }
  QLabel* lblMode() const { return lblMode_; }
  QLabel* lblStatus() const { return lblStatus_; }
  QPushButton* cmdExit() const { return cmdExit_; }
  QTimer* TimerStart() const { return timerStart_; }
  QTimer* Timer1() const { return timer1_; }
  QTimer* TrayWatch() const { return trayWatch_; }
  // The tray icon, or null when none is shown.
  QSystemTrayIcon* trayIcon() const { return tray_; }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* BuildHeader();
  QWidget* BuildStatusBand();
  void Connect();
  // Runs a core handler, then shows the model again.
  void Run(const std::function<void()>& handler);
  // True when the icon is shown (added now or before).
  bool AddTrayIcon();
  void RemoveTrayIcon();
  // The tray's icon and tooltip as the model's trouble says.
  void SyncTray();
  void TrayActivated(QSystemTrayIcon::ActivationReason reason);
  static void SyncTimer(QTimer* timer, int interval, bool enabled);

  MainModel& m_;
  ServiceControl& service_;
  SettingsCommands commands_;
  TrayCheck trayAvailable_;

  QLabel* lblHead_[3] = {};
  QTabWidget* tabPage_ = nullptr;
  StatusTab* statusTab_ = nullptr;
  SettingsTab* settingsTab_ = nullptr;
  OtherTab* otherTab_ = nullptr;
  BoardTab* boardTab_ = nullptr;
  BoardControl* board_ = nullptr;
  QLabel* lblMode_ = nullptr;
  StatusPanelWidget* elaMsg_ = nullptr;
  QLabel* lblStatus_ = nullptr;
  QPushButton* cmdExit_ = nullptr;
  QTimer* timerStart_ = nullptr;
  QTimer* timer1_ = nullptr;
  QTimer* trayWatch_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  bool inTimerStart_ = false;
  bool inTimer1_ = false;
  bool trayTrouble_ = false;  // the tray shows the trouble icon
};

}  // namespace tovrak
