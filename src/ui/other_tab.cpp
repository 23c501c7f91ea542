/*
 * Shows the model's factories as one grid filling the tab; the header's Refresh re-syncs it.
 */
#include "ui/other_tab.h"

#include <QVBoxLayout>

#include "shell/main_model.h"

namespace tovrak {

OtherTab::OtherTab(const MainModel& model, QWidget* parent) : QWidget(parent) {
  setObjectName("vsElastic3");
  fgFactory = new GridView(model.service.factories, this);
  fgFactory->setObjectName("fgFactory");
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(6, 6, 6, 6);
  page->addWidget(fgFactory);
}

}  // namespace tovrak
