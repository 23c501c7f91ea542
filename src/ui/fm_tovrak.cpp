/*
 * Builds the main window from a header band, a tab widget with four tabs and a status band.
 * Buttons, timers and tray actions call into the model, the service or SettingsCommands, most of
 * them through Run, which then calls Refresh. Refresh copies every caption, timer state and tray
 * state out of MainModel, so the widgets only mirror the model. The tray icon is created on demand
 * by AddTrayIcon; when the load wants one but no tray host answers, trayWatch_ retries every five
 * seconds. EndProgram stops every timer and removes the icon before calling onExit.
 */
#include "ui/fm_tovrak.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "service/service_control.h"
#include "shell/board_page.h"
#include "shell/dialog_port.h"
#include "shell/main_model.h"
#include "ui/board_tab.h"
#include "ui/field_validation.h"
#include "ui/other_tab.h"
#include "ui/qt_text.h"
#include "ui/settings_tab.h"
#include "ui/status_tab.h"
#include "ui/status_widgets.h"
#include "ui/window_font.h"

namespace tovrak {

namespace {
constexpr int kWidth = 800;
constexpr int kHeight = 536;
// How often a missing tray is looked for: one cheap query of the desktop.
constexpr int kTrayWatchMs = 5000;

// The built-in icon, used unless a picture lies beside the executable; red
// while there is trouble (a store in 失敗, no database).
QIcon BuiltInIcon(bool trouble = false) {
  QPixmap pix(32, 32);
  pix.fill(trouble ? QColor(200, 0, 0) : QColor(0, 0, 128));
  QPainter p(&pix);
  p.setPen(Qt::white);
  QFont f("DejaVu Sans", 18, QFont::Bold);
  p.setFont(f);
  p.drawText(pix.rect(), Qt::AlignCenter, trouble ? "!" : "T");
  return QIcon(pix);
}

// The tray's mouse actions as the window messages that name them.
int TrayMessage(QSystemTrayIcon::ActivationReason reason) {
  // Any other activation reason is passed on as 0.
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return kTrayLeftUp;
    case QSystemTrayIcon::DoubleClick:
      return kTrayLeftDouble;
    case QSystemTrayIcon::Context:
      return kTrayRightUp;
    case QSystemTrayIcon::MiddleClick:
      return kTrayMiddleUp;
    default:
      return 0;
  }
}
}  // namespace

fmTovrak::fmTovrak(MainModel& model, ServiceControl& service, TrayCheck trayAvailable,
                   QWidget* parent)
    : QWidget(parent),
      m_(model),
      service_(service),
      commands_(model, service),
      trayAvailable_(std::move(trayAvailable)) {
  // An empty TrayCheck falls back to asking QSystemTrayIcon, so a caller may pass {}.
  if (!trayAvailable_) trayAvailable_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  onExit = [] { QCoreApplication::exit(0); };
  setObjectName("fmTovrak");
  setWindowTitle("fmTovrak");
  setWindowIcon(BuiltInIcon());
  setFont(WindowFont());
  // The smallest size is the one it opens with; it may grow and be
  // maximized, the store board's grid and chart growing with it.
  setMinimumSize(kWidth, kHeight);
  resize(kWidth, kHeight);

  tabPage_ = new QTabWidget(this);
  tabPage_->setObjectName("tabPage");
  statusTab_ = new StatusTab(m_, tabPage_);
  settingsTab_ = new SettingsTab(m_, tabPage_);
  otherTab_ = new OtherTab(m_, tabPage_);
  tabPage_->addTab(statusTab_, "系統狀態");
  tabPage_->addTab(settingsTab_, "設定");
  tabPage_->addTab(otherTab_, "其它");
  boardTab_ = new BoardTab(m_, tabPage_);
  tabPage_->addTab(boardTab_, "分店狀態");
  // The summary bar sits beside the tabs; the currentChanged handler and Refresh show it only
  // while the board tab is current.
  tabPage_->setCornerWidget(boardTab_->summaryBar, Qt::TopRightCorner);

  timerStart_ = new QTimer(this);
  timer1_ = new QTimer(this);
  trayWatch_ = new QTimer(this);
  // Only the interval is set here; Form_Load starts this timer when the icon cannot be added.
  trayWatch_->setInterval(kTrayWatchMs);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(BuildHeader());
  page->addWidget(tabPage_, 1);
  page->addWidget(BuildStatusBand());
  // Connect needs every widget built above; Refresh then fills them before the window is first
  // shown.
  Connect();
  Refresh();
}

fmTovrak::~fmTovrak() { RemoveTrayIcon(); }

QWidget* fmTovrak::BuildHeader() {
  auto* band = new QFrame(this);
  band->setObjectName("elaHead");
  band->setFrameShape(QFrame::StyledPanel);
  band->setAutoFillBackground(true);
  QPalette pal = band->palette();
  pal.setColor(QPalette::Window, QColor(0, 0, 128));
  pal.setColor(QPalette::WindowText, Qt::white);
  band->setPalette(pal);
  for (int i = 0; i < 3; ++i) {
    lblHead_[i] = new QLabel(band);
    lblHead_[i]->setObjectName(QString("lblHead%1").arg(i));
  }
  QFont latin("Times New Roman");
  latin.setFamilies({"Times New Roman", "Liberation Serif", "DejaVu Serif"});
  latin.setPointSizeF(15.75);
  latin.setBold(true);
  lblHead_[0]->setFont(latin);
  lblHead_[1]->setFont(WindowFont(18));
  auto* row = new QHBoxLayout(band);
  row->setContentsMargins(10, 4, 10, 4);
  row->addWidget(lblHead_[0]);
  row->addSpacing(16);
  row->addWidget(lblHead_[1]);
  row->addStretch(1);
  row->addWidget(lblHead_[2]);
  return band;
}

QWidget* fmTovrak::BuildStatusBand() {
  auto* band = new QFrame(this);
  band->setObjectName("elaSBar");
  band->setFrameShape(QFrame::StyledPanel);
  lblMode_ = new QLabel(band);
  lblMode_->setObjectName("lblMode");
  elaMsg_ = new StatusPanelWidget(band);
  elaMsg_->setObjectName("elaMsg");
  lblStatus_ = new QLabel(band);
  lblStatus_->setObjectName("lblStatus");
  lblStatus_->setFrameShape(QFrame::Panel);
  lblStatus_->setFrameShadow(QFrame::Sunken);
  cmdExit_ = new QPushButton("&Z結束", band);
  cmdExit_->setObjectName("cmdExit");
  auto* row = new QHBoxLayout(band);
  row->setContentsMargins(4, 3, 4, 3);
  row->addWidget(lblMode_);
  row->addWidget(elaMsg_, 1);
  row->addWidget(lblStatus_);
  row->addWidget(cmdExit_);
  return band;
}

void fmTovrak::Connect() {
  StatusTab* st = statusTab_;
  SettingsTab* se = settingsTab_;
  // Every button wired through `on` runs its handler inside Run, so each click is followed by a
  // Refresh.
  auto on = [this](QPushButton* b, std::function<void()> handler) {
    connect(b, &QPushButton::clicked, this, [this, handler] { Run(handler); });
  };
  on(st->cmdStart, [this] { cmdStart_Click(); });
  on(st->cmdStop, [this] { cmdStop_Click(); });
  on(st->cmdClear, [this] { m_.cmdClear_Click(); });
  on(st->Command1, [] { Command1_Click(); });
  on(st->cmdWriteOrderByDate, [this] { commands_.cmdWriteOrderByDate_Click(); });
  on(se->cmdSeconds, [this] { commands_.cmdSeconds_Click(); });
  on(se->cmdPOTime, [this] { commands_.cmdPOTime_Click(); });
  on(se->cmdBackupDir, [this] { commands_.cmdBackupDir_Click(); });
  on(se->cmdSetFTPRoot, [this] { commands_.cmdSetFTPRoot_Click(); });
  on(se->cmdDataSource, [this] { commands_.cmdDataSource_Click(); });
  // clicked is used rather than toggled because Qt emits clicked only on user action, not when
  // Refresh sets the check state, so refreshing cannot call the handler again.
  connect(se->chkHideInTray, &QCheckBox::clicked, this,
          [this](bool ticked) { Run([this, ticked] { commands_.chkHideInTray_Click(ticked); }); });
  for (int i = 0; i < 2; ++i)
    connect(se->optDBProvider[i], &QRadioButton::clicked, this,
            [this, i] { Run([this, i] { commands_.optDBProvider_Click(i); }); });

  // txtOrderDir is typed into: the live OrderDir follows every keystroke;
  // leaving the field checks the folder and writes it to the INI file.
  connect(se->txtOrderDir, &QLineEdit::textEdited, this,
          [this](const QString& text) { m_.service.settings.OrderDir = S(text); });
  // Each check is wrapped so the widgets show the model after it, whether the value was accepted
  // or refused; the check's result is passed through unchanged.
  auto validated = [this](std::function<bool()> validate) {
    return [this, validate] {
      const bool ok = validate();
      Refresh();
      return ok;
    };
  };
  // The buttons that correct a refused value, and the exit, stay usable.
  for (QPushButton* b :
       {se->cmdSeconds, se->cmdBackupDir, se->cmdSetFTPRoot, se->cmdDataSource, cmdExit_})
    FieldValidation::SkipsValidation(b);
  // FieldValidation takes the field as its QObject parent, so the field owns and deletes it.
  new FieldValidation(se->txtOrderDir,
                      validated([this] { return commands_.txtOrderDir_Validate(); }));
  new FieldValidation(se->txtCheckInterval,
                      validated([this] { return commands_.txtCheckInterval_Validate(); }));
  new FieldValidation(se->txtDataSource,
                      validated([this] { return commands_.txtDataSource_Validate(); }));

  BoardTab* bt = boardTab_;
  // Until SetBoardControl is called board_ is null; the button then does nothing but still
  // refreshes.
  on(bt->cmdBoardDate, [this] {
    if (board_) board_->cmdBoardDate_Click();
  });
  on(bt->cmdBoardRefresh, [this] {
    if (board_) board_->cmdBoardRefresh_Click();
  });
  on(bt->cmdShowAllActivity, [this] { m_.board.activityStore.clear(); });
  connect(bt, &BoardTab::storeClicked, this, [this](const QString& storeID) {
    Run([this, storeID] { m_.board.ToggleActivityStore(S(storeID)); });
  });
  connect(bt, &BoardTab::sortClicked, this,
          [this](int column) { Run([this, column] { m_.board.SortBy(column); }); });
  connect(bt, &BoardTab::searchEdited, this,
          [this](const QString& text) { Run([this, text] { m_.board.search = S(text); }); });

  connect(elaMsg_, &StatusPanelWidget::clicked, this,
          [this] { Run([this] { m_.elaMsg_Click(); }); });
  // The exit button is not run through Run: cmdExit_Click may end the program, and no Refresh
  // follows it.
  connect(cmdExit_, &QPushButton::clicked, this, &fmTovrak::cmdExit_Click);
  // The model records the tab the user picked, so the next Refresh leaves it current instead of
  // switching back.
  connect(tabPage_, &QTabWidget::currentChanged, this, [this](int i) {
    m_.currentTab = i;
    boardTab_->summaryBar->setVisible(tabPage_->widget(i) == boardTab_);
  });

  connect(timerStart_, &QTimer::timeout, this, &fmTovrak::TimerStart_Timer);
  connect(timer1_, &QTimer::timeout, this, &fmTovrak::Timer1_Timer);
  connect(trayWatch_, &QTimer::timeout, this, &fmTovrak::TrayWatch_Timer);
}

void fmTovrak::TimerStart_Timer() {
  // A handler that lets events run may see this timer fire again inside it; the flag makes that
  // nested call return at once.
  if (inTimerStart_) return;
  inTimerStart_ = true;
  Run([this] { service_.AutoStart(); });
  inTimerStart_ = false;
}

void fmTovrak::Timer1_Timer() {
  if (inTimer1_) return;
  inTimer1_ = true;
  Run([this] {
    service_.Tick();
    if (board_) board_->AfterTick();  // the board follows every pass
  });
  inTimer1_ = false;
}

void fmTovrak::cmdStart_Click() { service_.Start(); }

void fmTovrak::cmdStop_Click() { service_.Pause(); }

void fmTovrak::Run(const std::function<void()>& handler) {
  handler();
  Refresh();
}

void fmTovrak::Form_Load() {
  m_.Form_Load();
  // The watch starts only when the model wants an icon and none could be added.
  if (m_.trayIconAdded && !AddTrayIcon()) trayWatch_->start();
  Refresh();
}

void fmTovrak::TrayWatch_Timer() {
  // Keeps polling until a tray host accepts the icon; the timer stops only then.
  if (!AddTrayIcon()) return;
  trayWatch_->stop();
  // As after a load with a tray: a minimized window now hides behind the icon.
  if (isMinimized() && HidesWhenMinimized(m_, true)) hide();
}

void fmTovrak::Show() {
  // A negative left or top leaves the placement to the window system.
  if (m_.windowLeft >= 0 && m_.windowTop >= 0) move(m_.windowLeft, m_.windowTop);
  if (m_.windowState == WindowState::Minimized)
    showMinimized();
  else
    showNormal();
}

// A running timer is restarted only when its interval changed, because QTimer::start resets the
// countdown. Refresh runs after every click, so with a 1000 ms tick and clicks every 500 ms,
// restarting on each call would keep the tick from ever firing.
void fmTovrak::SyncTimer(QTimer* timer, int interval, bool enabled) {
  // An interval of zero or less counts as off.
  if (enabled && interval > 0) {
    if (!timer->isActive() || timer->interval() != interval) timer->start(interval);
  } else if (timer->isActive()) {
    timer->stop();
  }
}

void fmTovrak::Refresh() {
  // The model follows its state before any caption or timer is read from it.
  m_.Follow();
  lblHead_[0]->setText(Q(m_.lblHead0Caption));
  lblHead_[0]->setToolTip(Q(m_.lblHead0ToolTip));
  lblHead_[1]->setText(Q(m_.lblHead1Caption));
  lblHead_[1]->setToolTip(Q(m_.lblHead1ToolTip));
  lblHead_[2]->setText(Q(m_.lblHead2Caption));
  lblMode_->setText(Q(m_.lblMode));
  lblMode_->setVisible(!m_.lblMode.empty());
  elaMsg_->setText(Q(m_.service.status.caption));
  elaMsg_->setFloodPercent(m_.service.status.floodPercent);
  lblStatus_->setText(Q(m_.lblStatus));
  statusTab_->Refresh();
  settingsTab_->Refresh();
  otherTab_->Refresh();
  boardTab_->Refresh();
  // The model's tab wins over the widget's; the currentChanged handler then writes the same index
  // back.
  if (tabPage_->currentIndex() != m_.currentTab) tabPage_->setCurrentIndex(m_.currentTab);
  boardTab_->summaryBar->setVisible(tabPage_->currentWidget() == boardTab_);
  // The start timer also runs the automatic start's retries (never both at once).
  const TimerState& start =
      m_.service.startTimer.enabled ? m_.service.startTimer : m_.service.retryTimer;
  SyncTimer(timerStart_, start.interval, start.enabled);
  SyncTimer(timer1_, m_.service.tick.interval, m_.service.tick.enabled);
  SyncTray();
}

void fmTovrak::SyncTray() {
  if (!tray_) return;
  const bool trouble = m_.TrayTrouble();
  // The icon is replaced only when the trouble state flips; otherwise it stays as it is.
  if (trouble != trayTrouble_) {
    trayTrouble_ = trouble;
    tray_->setIcon(trouble ? BuiltInIcon(true) : windowIcon());
  }
  const QString tip = Q(m_.TrayToolTip());
  // The tooltip is likewise set only when its text differs.
  if (tray_->toolTip() != tip) tray_->setToolTip(tip);
}

bool fmTovrak::AddTrayIcon() {
  // Without a tray host there is no icon, and minimizing keeps the window.
  if (tray_) return true;
  if (!trayAvailable_()) return false;
  // A picture file that does not load leaves the built-in icon; a loaded one becomes the window
  // icon, which the tray shows when there is no trouble.
  if (!m_.trayIconFile.empty()) {
    const QIcon icon(Q(m_.trayIconFile));
    if (!icon.isNull()) setWindowIcon(icon);
  }
  trayTrouble_ = m_.TrayTrouble();
  tray_ = new QSystemTrayIcon(trayTrouble_ ? BuiltInIcon(true) : windowIcon(), this);
  tray_->setToolTip(Q(m_.TrayToolTip()));
  connect(tray_, &QSystemTrayIcon::activated, this, &fmTovrak::TrayActivated);
  tray_->show();
  return true;
}

void fmTovrak::RemoveTrayIcon() {
  if (!tray_) return;
  tray_->hide();
  // The icon is deleted at once, so it leaves the tray now rather than when the window is
  // destroyed.
  delete tray_;
  tray_ = nullptr;
}

void fmTovrak::TrayActivated(QSystemTrayIcon::ActivationReason reason) {
  // TrayIcon_MouseDown decides whether this mouse action restores the window; false leaves it as
  // it is.
  if (!TrayIcon_MouseDown(m_, TrayMessage(reason))) return;
  showNormal();
  raise();
  activateWindow();
  Refresh();
}

void fmTovrak::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  m_.windowState = isMinimized() ? WindowState::Minimized : WindowState::Normal;
  // A tray that has gone away since the icon was added takes no window.
  if (isMinimized() && HidesWhenMinimized(m_, tray_ != nullptr && trayAvailable_()))
    QTimer::singleShot(0, this, [this] {
      // The hide waits for the state change to finish, and is skipped if the window was restored
      // in the meantime.
      if (isMinimized()) hide();
    });
}

void fmTovrak::closeEvent(QCloseEvent* event) {
  // The close is always ignored: either the window hides, or cmdExit_Click decides, and a refused
  // confirmation leaves the window open.
  event->ignore();
  // With the tray icon shown the window only goes to the tray; otherwise
  // closing ends the program as the exit button does.
  if (tray_ && m_.HideInTray) {
    hide();
    return;
  }
  cmdExit_Click();
}

void fmTovrak::cmdExit_Click() {
  // The question is asked only while the service runs; when stopped, the program ends at once.
  if (m_.service.running && !Dialogs().Confirm("服務執行中,確定要結束?")) return;
  EndProgram();
}

void fmTovrak::EndProgram() {
  // The caption is emptied in the model as well, so a Refresh during the exit shows an empty
  // panel.
  m_.service.status.caption.clear();
  elaMsg_->clear();
  RemoveTrayIcon();
  trayWatch_->stop();
  timerStart_->stop();
  timer1_->stop();
  // The timers are already stopped here, so no tick or retry runs while onExit ends the program.
  if (onExit) onExit();
}

}  // namespace tovrak
