#include "shell/board_page.h"

#include "base/clock.h"
#include "base/errors.h"
#include "db/headquarters.h"
#include "shell/dialog_port.h"
#include "shell/main_model.h"

namespace tovrak {

void BoardPage::ToggleActivityStore(const std::string& storeID) {
  activityStore = activityStore == storeID ? std::string() : storeID;
}

bool BoardPage::ShowsActivity(const std::string& message) const {
  return activityStore.empty() || ActivityStoreID(message) == activityStore;
}

BoardControl::BoardControl(MainModel& model, Headquarters& hq)
    : model_(model), hq_(hq), passSeen_(model.passCount) {
  if (model_.board.followsToday) model_.board.day = GetClock().Now().DateOnly();
  // Until the service has started there is nothing to read the board with.
  if (!hq_.get()) model_.board.message = "請先啟動服務";
}

void BoardControl::cmdBoardRefresh_Click() { Refresh(); }

void BoardControl::cmdBoardDate_Click() {
  DateTime picked;
  if (!Dialogs().PickDate(model_.board.day, picked)) return;
  model_.board.day = picked.DateOnly();
  model_.board.followsToday = false;
  Refresh();
}

void BoardControl::AfterTick() {
  if (model_.passCount != passSeen_ || (!tried_ && hq_.get())) Refresh();
}

void BoardControl::Refresh() {
  BoardPage& page = model_.board;
  if (page.followsToday) page.day = GetClock().Now().DateOnly();
  if (!hq_.get()) {
    page.message = "請先啟動服務";
    return;
  }
  if (model_.CycleBusy) {
    page.message = "資料轉入中,轉入後更新";
    return;
  }
  tried_ = true;
  passSeen_ = model_.passCount;
  try {
    page.board = LoadStoreBoard(*hq_.get(), page.day);
    page.loaded = true;
    page.message.clear();
  } catch (...) {
    page.message = "分店狀態讀取失敗: " + CurrentError().description;
  }
}

}  // namespace tovrak
