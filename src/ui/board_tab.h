// The "分店狀態" (store status) tab: the day and its buttons, one row per
// store with a coloured state, and the arrivals by hour under it. A click
// on a store asks for the activity of that store alone.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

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
  QTableWidget* fgBoard;
  HourChart* picHours;

 signals:
  void storeClicked(const QString& storeID);

 private:
  const MainModel& m_;
};

}  // namespace tovrak
