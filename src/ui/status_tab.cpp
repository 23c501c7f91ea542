/*
 * Builds the status tab's widgets and layouts once, then mirrors the shared MainModel into them
 * each time Refresh is called. Refresh copies the pass times and the file name, sets the lamps and
 * the start and pause buttons from the model's states, syncs the log grid, and then reapplies the
 * activity filter. The filter is also reapplied whenever the combo box choice changes. The tab
 * only reads the model; its one flag of its own records whether any log row may still be hidden.
 */
#include "ui/status_tab.h"

#include <algorithm>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "service/activity_fold.h"
#include "shell/activity_filter.h"
#include "shell/main_model.h"
#include "ui/grid_model.h"
#include "ui/qt_text.h"

namespace tovrak {

namespace {
QLineEdit* ReadOnlyField(const char* name, QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(name);
  f->setReadOnly(true);
  return f;
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  return b;
}

// Writes only when the text differs, so a Refresh with unchanged values does not reset the field's
// cursor or selection.
void SetText(QLineEdit* field, const std::string& text) {
  const QString q = Q(text);
  if (field->text() != q) field->setText(q);
}
}  // namespace

StatusTab::StatusTab(const MainModel& model, QWidget* parent) : QWidget(parent), m_(model) {
  setObjectName("vsElastic1");
  txtCheckTime = ReadOnlyField("txtCheckTime", this);
  txtLastCheckTime = ReadOnlyField("txtLastCheckTime", this);
  txtImportFile = ReadOnlyField("txtImportFile", this);

  auto* times = new QGridLayout;
  times->addWidget(new QLabel("本次資料傳送時間", this), 0, 0);
  times->addWidget(txtCheckTime, 0, 1);
  times->addWidget(new QLabel("上次資料傳送時間", this), 1, 0);
  times->addWidget(txtLastCheckTime, 1, 1);
  times->setColumnStretch(1, 1);

  // vsElastic5: the file being received and the lamps.
  auto* filePanel = new QFrame(this);
  filePanel->setObjectName("vsElastic5");
  filePanel->setFrameShape(QFrame::StyledPanel);
  shpGo = new Lamp(QColor(0, 192, 0), filePanel);
  shpGo->setObjectName("shpGo");
  shpWait = new Lamp(QColor(255, 220, 0), filePanel);
  shpWait->setObjectName("shpWait");
  shpError = new Lamp(QColor(220, 0, 0), filePanel);
  shpError->setObjectName("shpError");
  auto* fileRow = new QHBoxLayout(filePanel);
  fileRow->setContentsMargins(6, 4, 6, 4);
  fileRow->addWidget(new QLabel("正在接收的檔案", filePanel));
  fileRow->addWidget(txtImportFile, 1);
  fileRow->addWidget(shpGo);
  fileRow->addWidget(shpWait);
  fileRow->addWidget(shpError);

  // Start and pause share one place; only one of them shows.
  cmdStart = Button("cmdStart", "啟動服務", this);
  cmdStop = Button("cmdStop", "暫停服務", this);
  cmdClear = Button("cmdClear", "清除", this);
  Command1 = Button("Command1", "清除", this);
  cmdWriteOrderByDate = Button("cmdWriteOrderByDate", "指定日期重轉銷售", this);
  auto* startPlace = new QGridLayout;
  startPlace->setContentsMargins(0, 0, 0, 0);
  // Both buttons sit in the same grid cell and overlap; Refresh gives each the model's visibility.
  startPlace->addWidget(cmdStart, 0, 0);
  startPlace->addWidget(cmdStop, 0, 0);
  auto* buttons = new QHBoxLayout;
  buttons->addLayout(startPlace);
  buttons->addWidget(cmdClear);
  buttons->addWidget(Command1);
  lblActivityStore = new QLabel(this);
  lblActivityStore->setObjectName("lblActivityStore");
  cboActivityFilter = new QComboBox(this);
  cboActivityFilter->setObjectName("cboActivityFilter");
  // FilterActivity casts the box's item index straight to ActivityFilter, so these titles must
  // stay in the enum's order.
  for (const char* title : kActivityFilterTitles)
    cboActivityFilter->addItem(QString::fromUtf8(title));
  buttons->addWidget(cboActivityFilter);
  buttons->addStretch(1);
  buttons->addWidget(lblActivityStore);
  buttons->addWidget(cmdWriteOrderByDate);

  // vsElastic4: the activity log.
  fgSysLog = new GridView(model.fgSysLog, this);
  fgSysLog->setObjectName("fgSysLog");
  // A row is painted red when its cells in columns 1 and 2 make a failure line; a row with fewer
  // than three cells, or one that is not a failure, returns an empty QVariant and keeps the
  // default colour.
  fgSysLog->gridModel()->SetRowColour([](const std::vector<std::string>& cells) -> QVariant {
    if (cells.size() < 3 || !IsFailureLine(cells[1], cells[2])) return {};
    return QColor(Qt::red);
  });
  connect(cboActivityFilter, &QComboBox::currentIndexChanged, this, [this] { FilterActivity(); });

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(6, 6, 6, 6);
  page->addLayout(times);
  page->addWidget(filePanel);
  page->addLayout(buttons);
  page->addWidget(fgSysLog, 1);
}

void StatusTab::Refresh() {
  SetText(txtCheckTime, m_.service.pass.CheckTime);
  SetText(txtLastCheckTime, m_.service.pass.LastCheckTime);
  SetText(txtImportFile, m_.service.pass.ImportFile);
  shpGo->setVisible(m_.shpGo().visible);
  shpWait->setVisible(m_.shpWait().visible);
  shpError->setVisible(m_.shpError().visible);
  shpError->setToolTip(Q(m_.shpErrorToolTip()));
  cmdStart->setVisible(m_.cmdStart().visible);
  cmdStart->setEnabled(m_.cmdStart().enabled);
  cmdStop->setVisible(m_.cmdStop().visible);
  cmdStop->setEnabled(m_.cmdStop().enabled);
  // Sync runs first, so the filter below sees the rows the grid now holds, new ones included.
  fgSysLog->Sync();
  FilterActivity();
}

void StatusTab::FilterActivity() {
  const std::string& store = m_.board.activityStore;
  lblActivityStore->setVisible(!store.empty());
  lblActivityStore->setText("只顯示分店 " + Q(store) + " 的紀錄");
  // currentIndex is -1 when the box has no current item; max clamps that to the first filter.
  const auto filter = static_cast<ActivityFilter>(std::max(0, cboActivityFilter->currentIndex()));
  // With nothing to hide and nothing hidden by an earlier pass, the per-row scan is skipped.
  // filtered_ makes the first pass after a filter is cleared still run once, so the hidden rows
  // are shown again.
  if (store.empty() && filter == ActivityFilter::All && !filtered_) return;
  filtered_ = !store.empty() || filter != ActivityFilter::All;
  const QAbstractItemModel* rows = fgSysLog->model();
  // Every row is checked each time, because a row shown before may now need hiding and the other
  // way round.
  for (int r = 0; r < rows->rowCount(); ++r) {
    const std::string message = S(rows->index(r, 2).data().toString());
    // A folded line is of the store its entry names.
    const bool hide = !m_.board.ShowsActivity(WithoutRepeatSuffix(message)) ||
                      !ShowsLine(filter, S(rows->index(r, 1).data().toString()), message);
    // setRowHidden is called only on a change, which spares the view work on each Refresh.
    if (fgSysLog->isRowHidden(r) != hide) fgSysLog->setRowHidden(r, hide);
  }
}

}  // namespace tovrak
