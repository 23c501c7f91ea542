/*
 * Keeps the main window's state in step with the service. Form_Load and InitForm set up the
 * header, grid and tray once, and Follow runs before each draw to notice starts and connection
 * failures. Entries from the log chosen by ShowActivityOf reach ShowActivity, which adds each as a
 * numbered line on top of fgSysLog or folds a repeat into a line still shown. RowOf finds a line's
 * row by that number, so the number is all that folding_ and the grid share.
 */
#include "shell/main_model.h"

#include <vector>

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
#include "service/activity_fold.h"
#include "service/service_start.h"

namespace tovrak {

namespace {
constexpr char kNoDatabase[] = "資料庫無法連線";
}  // namespace

MainModel::MainModel(ServiceState& state) : service(state) { fgSysLog.Reset(3, 1); }

MainModel::~MainModel() {
  // Drops the subscription so the log never calls back into a destroyed model.
  if (shownLog_) shownLog_->Unsubscribe(shownToken_);
}

void MainModel::ShowActivityOf(ActivityLog& log) {
  // Only one log feeds the grid: the previous subscription ends before the new one starts.
  if (shownLog_) shownLog_->Unsubscribe(shownToken_);
  shownLog_ = &log;
  shownToken_ = log.Subscribe([this](const ActivityEntry& e) { ShowActivity(e); });
}

void MainModel::Form_Load() {
  try {
    const std::string exe = App().path + kPathSep + App().exeName;
    // Only when the executable is found and its info read; otherwise the default tooltip stays.
    if (const auto info = FileExists(exe) ? GetFileInfo(exe) : std::nullopt)
      lblHead0ToolTip = "檔案日期:" + GeneralDateTime(LocalDateTime(info->modified));
    lblHead1ToolTip = VersionText();
    lblHead2Caption = DBDateDisp(GetClock().Now());
    lblStatus = LeftChars(GetLoginName(), 20);
    service.status.caption = VersionText();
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
    fgSysLog.Reset(3, 1);
    fgSysLog.SetFormatString("時間|類型|訊息");
    InitParam();
    MaxLogRows = 1000;
    ArmAutoStart(service);
    if (HideInTray) {
      // A picture named like the executable beside it becomes the icon.
      trayIconFile.clear();
      // .ico is tried before .png, and the first file found wins.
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
    LoadServiceSettings(service);
    const Settings& settings = service.settings;
    // The tray follows the option as read here until the next start.
    HideInTray = settings.HideForm;
    // Any other provider text leaves the option as it was.
    if (settings.DBProvider == "SQL") optDBProvider = 0;
    if (settings.DBProvider == "POSTGRES") optDBProvider = 1;
  } catch (...) {
    LogError("fmAutoSend_InitParam", CurrentError());
  }
}

void MainModel::Follow() {
  // Reacts only to the change from stopped to running, so the tab is brought forward once per
  // start, not on every draw.
  if (service.running && !sawRunning_) currentTab = 0;
  sawRunning_ = service.running;
  // The board message is written only when the failure text changes and is not empty; a cleared
  // failure leaves it as it was.
  if (service.connectFailure != sawFailure_) {
    sawFailure_ = service.connectFailure;
    if (NoDatabase()) board.message = kNoDatabase + std::string(": ") + sawFailure_;
  }
}

std::string MainModel::shpErrorToolTip() const {
  if (NoDatabase()) return kNoDatabase + std::string(": ") + service.connectFailure;
  return service.running ? "" : "服務未啟動";
}

namespace {
// The stores in 失敗 on the board as last read, by store id.
std::vector<std::string> FailedStores(const BoardPage& page) {
  std::vector<std::string> ids;
  // A board never read counts no failed stores.
  if (!page.loaded) return ids;
  for (const BoardStoreRow& row : page.board.rows)
    if (StateOf(row) == BoardState::Failed) ids.push_back(row.storeID);
  return ids;
}
}  // namespace

bool MainModel::TrayTrouble() const { return NoDatabase() || !FailedStores(board).empty(); }

std::string MainModel::TrayToolTip() const {
  std::string tip = trayTip;
  if (NoDatabase()) tip += std::string("\n") + kNoDatabase;
  const std::vector<std::string> failed = FailedStores(board);
  if (!failed.empty()) {
    tip += "\n失敗:";
    for (const std::string& id : failed) tip += " " + id;
  }
  return tip;
}

int MainModel::RowOf(long number) const {
  const long row = fgSysLog.FixedRows() + (lastNumber_ - number);
  if (row < fgSysLog.FixedRows() || row >= fgSysLog.Rows()) return -1;
  // Cleared or refilled meanwhile: the line is gone.
  return fgSysLog.RowData(static_cast<int>(row)) == number ? static_cast<int>(row) : -1;
}

void MainModel::ShowActivity(const ActivityEntry& e) {
  try {
    // With FoldRepeats off, no line counts as still in the grid.
    const auto inGrid = [this](long number) { return FoldRepeats && RowOf(number) >= 0; };
    // lastNumber_ + 1 is the number this entry gets if it becomes a new line.
    if (const RepeatFolding::Kept* line = folding_.Add(e, lastNumber_ + 1, inGrid)) {
      fgSysLog.SetTextMatrix(RowOf(line->id), 2,
                             e.message + RepeatSuffix(line->repeats, line->time, e.time));
      return;
    }
    // With MaxLogRows 1000, a grid of 1001 rows drops its bottom row before the new one, so it
    // stays at 1001 rows including the header.
    if (fgSysLog.Rows() > MaxLogRows) fgSysLog.RemoveItem(fgSysLog.Rows() - 1);
    fgSysLog.AddItem(e.time + "\t" + e.type + "\t" + e.message, 1);
    // RowData keeps the number so that RowOf can find this line after more lines push it down.
    fgSysLog.SetRowData(1, ++lastNumber_);
    // Lines that left the grid are forgotten now and then.
    if (folding_.size() > 2 * static_cast<size_t>(MaxLogRows) + 16)
      folding_.Forget([this](long number) { return RowOf(number) < 0; });
  } catch (...) {
    LogError(kWriteFGLogLabel, CurrentError());
  }
}

void MainModel::cmdClear_Click() {
  try {
    // Only the header row stays; lastNumber_ keeps counting, and RowOf finds none of the old
    // numbers.
    fgSysLog.SetRows(1);
  } catch (...) {
    LogError("fmAutoSend_cmdClear_Click", CurrentError());
  }
}

}  // namespace tovrak
