// The "其它" tab: the factory list.
#pragma once

#include <QWidget>

#include "ui/status_widgets.h"

namespace tovrak {

class MainModel;

class OtherTab : public QWidget {
  Q_OBJECT
 public:
  // `model` must outlive the tab.
  OtherTab(const MainModel& model, QWidget* parent = nullptr);
  void Refresh() { fgFactory->Sync(); }

  GridView* fgFactory;
};

}  // namespace tovrak
