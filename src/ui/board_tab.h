// The "分店狀態" (store status) tab: the day and its buttons, the count of
// stores per state and a search box, one row per store with a coloured
// state, and the arrivals by hour under it. A click on a store asks for the
// activity of that store alone; a click on a column's header asks for the
// rows sorted by it. The grid and the chart grow with the window.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <array>

#include "shell/board_page.h"
#include "ui/hour_chart.h"

namespace tovrak {

class MainModel;

class BoardTab : public QWidget {
  Q_OBJECT
 public:
  // `model` must outlive the tab.
  BoardTab(const MainModel& model, QWidget* parent = nullptr);
  void Refresh();

  // The colour of a state: green, amber, red, grey.
  static QColor StateColor(BoardState state);

  QLabel* lblBoardDay;
  QPushButton* cmdBoardDate;
  QPushButton* cmdBoardRefresh;
  QLabel* lblBoardMsg;
  QPushButton* cmdShowAllActivity;  // shown while the activity is filtered
  // The counts and the search box, for the window to place beside the
  // tabs' titles while this tab is shown.
  QWidget* summaryBar;
  // One per state of kBoardStates: "失敗 2" on the state's colour.
  std::array<QLabel*, kBoardStates.size()> lblBoardCount;
  QLineEdit* txtBoardSearch;
  QTableWidget* fgBoard;
  HourChart* picHours;

 signals:
  void storeClicked(const QString& storeID);
  void sortClicked(int column);
  void searchEdited(const QString& text);

 private:
  const MainModel& m_;
};

}  // namespace tovrak
