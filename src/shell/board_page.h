// The "分店狀態" (store status) tab as a model: the day shown, the board
// last read, why it could not be read, and the store whose activity alone
// the "系統狀態" tab shows. The Qt tab only shows this; BoardControl reads
// the board on a connection of its own.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board_connection.h"
#include "board/store_board.h"

namespace tovrak {

class Connection;
class Headquarters;
class MainModel;
struct Settings;

struct BoardPage {
  DateTime day;               // the day shown (time 00:00:00)
  bool followsToday = true;   // no day picked: the board moves on at midnight
  StoreBoard board;           // as last read; kept when a later read fails
  bool loaded = false;        // read at least once
  std::string message;        // why the last read failed or waits; empty when it worked
  std::string activityStore;  // the store whose activity alone is shown; empty: all
  std::string search;         // what the search box holds: a part of a store's id or name
  int sortColumn = -1;        // the column the rows are sorted by; -1: the board's own order
  bool sortDescending = false;

  // A click on a store: shows only that store's activity; a second click
  // on the same store shows everything again.
  void ToggleActivityStore(const std::string& storeID);
  // Whether the activity entry with `entryMessage` is shown: every entry without
  // a store filter, else the entries whose file belongs to the store
  // (ActivityStoreID).
  bool ShowsActivity(const std::string& entryMessage) const;

  // A click on a column's header: sorted by it ascending, a second click
  // descending, a third back to the board's own order. Another column
  // starts ascending again.
  void SortBy(int column);
  // The rows the tab shows, as indexes into board.rows: those the search
  // matches (a part of the id or the name, ASCII letters in either case,
  // spaces around it ignored), in the order chosen. Rows that compare
  // equal keep the board's order.
  std::vector<int> ShownRows() const;
};

// Reads the board into model.board on the window's thread: one statement
// (a moment: see bench/board_bench.cpp) on a connection of its own, opened
// from the live settings as the headquarters connection is, so that the
// board never meets the service's statements or transactions. While the
// query waits it lets events run with model.BoardBusy set: the tick holds
// off, and a second read is not started.
class BoardControl {
 public:
  using Opener = std::function<std::unique_ptr<Connection>(const Settings&)>;

  // `model` and `hq` must outlive the control; hq only tells whether the
  // service has connected yet. `open` makes the board's connection
  // (default OpenBoardConnection).
  BoardControl(MainModel& model, Headquarters& hq, Opener open = {});
  ~BoardControl();

  // "重新整理": reads the board now. Before the service has connected, or
  // while its own work runs (a pass, a transfer: ServiceWork), only a
  // message says why; the read after the next tick brings it up to date.
  void cmdBoardRefresh_Click();
  // "選擇日期": the date picker opens on the day shown; a picked day is
  // read at once and kept (the board no longer follows today).
  void cmdBoardDate_Click();
  // After each tick of the service: reads the board when a pass has ended
  // since the last look, or when it was never read and a connection exists.
  void AfterTick();

 private:
  void Refresh();
  // The board's connection for the settings as they are now: kept while
  // they stay the same, opened anew when they change or a read failed.
  // Throws Error when it cannot be opened.
  Connection& Open();

  MainModel& model_;
  Headquarters& hq_;
  Opener open_;
  long passSeen_ = 0;  // model.passCount at the last read
  bool tried_ = false;
  bool waiting_ = false;  // a read was refused: the next tick's look reads
  std::unique_ptr<Connection> conn_;
  std::string connKey_;  // what conn_ was opened with
};

}  // namespace tovrak
