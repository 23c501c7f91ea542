// The "系統狀態" tab: pass times, the file being received with the three
// lamps, the start/pause place, the log buttons and the activity log.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "ui/status_widgets.h"

namespace tovrak {

class MainModel;

class StatusTab : public QWidget {
  Q_OBJECT
 public:
  // `model` must outlive the tab.
  StatusTab(const MainModel& model, QWidget* parent = nullptr);
  void Refresh();

  QLineEdit* txtCheckTime;
  QLineEdit* txtLastCheckTime;
  QLineEdit* txtImportFile;
  Lamp* shpGo;
  Lamp* shpWait;
  Lamp* shpError;
  QPushButton* cmdStart;
  QPushButton* cmdStop;
  QPushButton* cmdClear;
  QPushButton* Command1;
  QPushButton* cmdWriteOrderByDate;
  GridView* fgSysLog;
  QLabel* lblActivityStore;      // says whose activity alone is shown, when filtered
  QComboBox* cboActivityFilter;  // all lines, routine ones hidden, failures only

 private:
  // Hides the entries of other stores while the board filters the
  // activity, and those the chosen filter leaves out.
  void FilterActivity();

  const MainModel& m_;
  bool filtered_ = false;
};

}  // namespace tovrak
