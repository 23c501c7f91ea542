// The "分店狀態" (store status) tab as a model: the day shown, the board
// last read, why it could not be read, and the store whose activity alone
// the "系統狀態" tab shows. The Qt tab only shows this; BoardControl reads
// the board with the headquarters connection.
#pragma once

#include <string>

#include "shell/store_board.h"

namespace tovrak {

class Headquarters;
class MainModel;

struct BoardPage {
  DateTime day;               // the day shown (time 00:00:00)
  bool followsToday = true;   // no day picked: the board moves on at midnight
  StoreBoard board;           // as last read; kept when a later read fails
  bool loaded = false;        // read at least once
  std::string message;        // why the last read failed or waits; empty when it worked
  std::string activityStore;  // the store whose activity alone is shown; empty: all

  // A click on a store: shows only that store's activity; a second click
  // on the same store shows everything again.
  void ToggleActivityStore(const std::string& storeID);
  // Whether the activity entry with `message` is shown: every entry without
  // a store filter, else the entries whose file belongs to the store
  // (ActivityStoreID).
  bool ShowsActivity(const std::string& message) const;
};

// Reads the board into model.board on the window's thread: one statement
// on the headquarters connection (a moment: see bench/board_bench.cpp).
class BoardControl {
 public:
  // `model` and `hq` must outlive the control.
  BoardControl(MainModel& model, Headquarters& hq);

  // "重新整理": reads the board now. Without a connection, or while a pass
  // runs (its transaction must not meet a failing query), only a message
  // says why; the board after the pass brings it up to date.
  void cmdBoardRefresh_Click();
  // "選擇日期": the date picker opens on the day shown; a picked day is
  // read at once and kept (the board no longer follows today).
  void cmdBoardDate_Click();
  // After each tick of the service: reads the board when a pass has ended
  // since the last look, or when it was never read and a connection exists.
  void AfterTick();

 private:
  void Refresh();

  MainModel& model_;
  Headquarters& hq_;
  long passSeen_ = 0;  // model.passCount at the last read
  bool tried_ = false;
};

}  // namespace tovrak
