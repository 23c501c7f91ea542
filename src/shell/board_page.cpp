#include "shell/board_page.h"

#include <algorithm>
#include <compare>
#include <tuple>

#include "base/clock.h"
#include "base/errors.h"
#include "base/service_work.h"
#include "db/connection.h"
#include "db/headquarters.h"
#include "db/hq_connection.h"
#include "shell/dialog_port.h"
#include "shell/main_model.h"

namespace tovrak {

void BoardPage::ToggleActivityStore(const std::string& storeID) {
  activityStore = activityStore == storeID ? std::string() : storeID;
}

bool BoardPage::ShowsActivity(const std::string& entryMessage) const {
  return activityStore.empty() || ActivityStoreID(entryMessage) == activityStore;
}

void BoardPage::SortBy(int column) {
  if (column != sortColumn) {
    sortColumn = column;
    sortDescending = false;
  } else if (!sortDescending) {
    sortDescending = true;
  } else {
    sortColumn = -1;
    sortDescending = false;
  }
}

namespace {
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// How two rows compare in a column of the board: by what the cell means
// (a count before the time of the last, a state by its trouble), not by
// its text. Times are "YYYY/MM/DD HH:MM:SS", so their text orders them.
std::strong_ordering Compare(const BoardStoreRow& a, const BoardStoreRow& b, int column) {
  switch (column) {
    case 0:
      return a.storeID <=> b.storeID;
    case 1:
      return TroubleRank(StateOf(a)) <=> TroubleRank(StateOf(b));
    case 2:
      return std::tie(a.orders, a.lastOrder) <=> std::tie(b.orders, b.lastOrder);
    case 3:
      return std::tie(a.pickups, a.lastPickup) <=> std::tie(b.pickups, b.lastPickup);
    case 4:
      return std::tie(a.dailyLoaded, a.dailyTime) <=> std::tie(b.dailyLoaded, b.dailyTime);
    case 5:
      return a.lastFailure <=> b.lastFailure;
    default:
      return std::strong_ordering::equal;
  }
}
}  // namespace

std::vector<int> BoardPage::ShownRows() const {
  const std::string wanted = Lower(Trimmed(search));
  std::vector<int> shown;
  const auto& rows = board.rows;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i)
    if (wanted.empty() || Lower(rows[i].storeID).find(wanted) != std::string::npos ||
        Lower(rows[i].storeName).find(wanted) != std::string::npos)
      shown.push_back(i);
  if (sortColumn >= 0)
    std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
      const auto order = Compare(rows[a], rows[b], sortColumn);
      return sortDescending ? order > 0 : order < 0;
    });
  return shown;
}

BoardControl::BoardControl(MainModel& model, Headquarters& hq, Opener open)
    : model_(model), hq_(hq), open_(std::move(open)), passSeen_(model.service.passCount) {
  if (!open_) open_ = [](const Settings& s) { return OpenBoardConnection(s); };
  if (model_.board.followsToday) model_.board.day = GetClock().Now().DateOnly();
  // Until the service has started there is nothing to read the board with.
  if (!hq_.get()) model_.board.message = "請先啟動服務";
}

BoardControl::~BoardControl() = default;

void BoardControl::cmdBoardRefresh_Click() { Refresh(); }

void BoardControl::cmdBoardDate_Click() {
  DateTime picked;
  if (!Dialogs().PickDate(model_.board.day, picked)) return;
  model_.board.day = picked.DateOnly();
  model_.board.followsToday = false;
  Refresh();
}

void BoardControl::AfterTick() {
  if (model_.service.passCount != passSeen_ || waiting_ || (!tried_ && hq_.get())) Refresh();
}

void BoardControl::Refresh() {
  // A click while the board's query waits: that read answers it.
  if (model_.service.boardBusy) return;
  BoardPage& page = model_.board;
  if (page.followsToday) page.day = GetClock().Now().DateOnly();
  if (!hq_.get()) {
    page.message = "請先啟動服務";
    return;
  }
  // The service's work lets events run; reading inside it would hold it
  // up for as long as the board's query waits.
  if (model_.service.busy || ServiceWork::UnderWay()) {
    page.message = model_.service.busy ? "資料轉入中,轉入後更新" : "服務作業中,完成後更新";
    waiting_ = true;
    return;
  }
  tried_ = true;
  waiting_ = false;
  passSeen_ = model_.service.passCount;
  model_.service.boardBusy = true;
  try {
    page.board = LoadStoreBoard(Open(), page.day, {model_.service.settings.OrderDueTime, {}});
    SortByTrouble(page.board.rows);  // the board's own order on the tab
    page.loaded = true;
    page.message.clear();
  } catch (...) {
    page.message = "分店狀態讀取失敗: " + CurrentError().description;
    conn_.reset();  // a server that went away: the next read connects anew
  }
  model_.service.boardBusy = false;
}

Connection& BoardControl::Open() {
  const Settings& settings = model_.service.settings;
  // What the connection depends on; a change opens it anew.
  const std::string key = HQConnectionString(settings).value_or("") + "\n" + settings.SQLDriver +
                          "\n" + settings.DBCommandTimeout;
  if (conn_ && key == connKey_ && conn_->State() == adStateOpen) return *conn_;
  conn_.reset();
  conn_ = open_(settings);
  connKey_ = key;
  return *conn_;
}

}  // namespace tovrak
