#include "ui/board_tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "base/date_format.h"
#include "shell/main_model.h"
#include "ui/qt_text.h"
#include "ui/window_font.h"

namespace tovrak {

namespace {
constexpr int kStateColumn = 1;
constexpr int kRowsShown = 20;     // rows that fit without a scroll bar at the smallest size
constexpr int kStretchColumn = 5;  // the failure message takes the room left
constexpr int kFailureColumn = 5;  // time and message of the last failure

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  return b;
}

void SetCell(QTableWidget* table, int row, int column, const QString& text) {
  QTableWidgetItem* item = table->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table->setItem(row, column, item);
  }
  if (item->text() != text) item->setText(text);
}

// "13:41 PO訂單轉入失敗 檔名:..." for a row with a failure; empty otherwise.
QString FailureTip(const QString& failureCell) {
  return failureCell.isEmpty() ? QString() : "最後失敗: " + failureCell;
}
}  // namespace

QColor BoardTab::StateColor(BoardState state) {
  switch (state) {
    case BoardState::All:
      return {60, 170, 70};
    case BoardState::Some:
      return {255, 190, 0};
    case BoardState::Failed:
      return {215, 40, 40};
    case BoardState::Late:
      return {140, 70, 190};
    case BoardState::Nothing:
      break;
  }
  return {170, 170, 170};
}

BoardTab::BoardTab(const MainModel& model, QWidget* parent) : QWidget(parent), m_(model) {
  setObjectName("vsElastic7");
  lblBoardDay = new QLabel(this);
  lblBoardDay->setObjectName("lblBoardDay");
  cmdBoardDate = Button("cmdBoardDate", "選擇日期", this);
  cmdBoardRefresh = Button("cmdBoardRefresh", "重新整理", this);
  lblBoardMsg = new QLabel(this);
  lblBoardMsg->setObjectName("lblBoardMsg");
  cmdShowAllActivity = Button("cmdShowAllActivity", "", this);
  // A long message (a server's reason) is cut at the window's edge; its
  // tooltip holds all of it.
  lblBoardMsg->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The counts and the search sit beside the tabs' titles (the window
  // places them): at the smallest size twenty stores and the chart need
  // the tab's height, and the bar's message its width.
  summaryBar = new QWidget(this);
  summaryBar->setObjectName("elaBoardSummary");
  auto* summary = new QHBoxLayout(summaryBar);
  summary->setContentsMargins(0, 0, 4, 0);
  summary->setSpacing(4);
  txtBoardSearch = new QLineEdit(summaryBar);
  txtBoardSearch->setObjectName("txtBoardSearch");
  txtBoardSearch->setPlaceholderText("搜尋分店");
  txtBoardSearch->setToolTip("分店代號或名稱的一部分");
  txtBoardSearch->setClearButtonEnabled(true);
  txtBoardSearch->setFixedWidth(110);
  connect(txtBoardSearch, &QLineEdit::textEdited, this, &BoardTab::searchEdited);
  auto* bar = new QHBoxLayout;
  bar->setSpacing(4);
  bar->addWidget(lblBoardDay);
  bar->addWidget(cmdBoardDate);
  bar->addWidget(cmdBoardRefresh);
  bar->addWidget(lblBoardMsg, 1);
  bar->addWidget(cmdShowAllActivity);
  const QFont small = WindowFont(9);
  for (size_t i = 0; i < kBoardStates.size(); ++i) {
    QLabel* count = new QLabel(summaryBar);
    count->setObjectName(QString("lblBoardCount%1").arg(i));
    const QColor back = StateColor(kBoardStates[i]);
    const QColor ink = kBoardStates[i] == BoardState::Some ? Qt::black : Qt::white;
    count->setStyleSheet(QString("QLabel { background: %1; color: %2; padding: 1px 3px; }")
                             .arg(back.name(), ink.name()));
    count->setFont(small);
    lblBoardCount[i] = count;
    summary->addWidget(count);
  }
  summary->addWidget(txtBoardSearch);

  // The bar in a smaller face too: the stores and the chart need the height.
  for (QWidget* w : std::initializer_list<QWidget*>{lblBoardDay, cmdBoardDate, cmdBoardRefresh,
                                                    lblBoardMsg, cmdShowAllActivity})
    w->setFont(WindowFont(10));
  txtBoardSearch->setFont(small);
  fgBoard = new QTableWidget(0, static_cast<int>(kBoardTitles.size()), this);
  fgBoard->setObjectName("fgBoard");
  fgBoard->setFont(small);
  QStringList titles;
  for (const char* t : kBoardTitles) titles << QString::fromUtf8(t);
  fgBoard->setHorizontalHeaderLabels(titles);
  fgBoard->horizontalHeader()->setFont(small);
  fgBoard->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  fgBoard->horizontalHeader()->setSectionResizeMode(kStretchColumn, QHeaderView::Stretch);
  // Rows as tall as the characters, without the line gap of CJK fonts,
  // so that twenty stores and the chart share the tab.
  const int em = QFontInfo(small).pixelSize();
  fgBoard->horizontalHeader()->setFixedHeight(em + 5);
  fgBoard->verticalHeader()->hide();
  fgBoard->verticalHeader()->setMinimumSectionSize(em + 3);
  fgBoard->verticalHeader()->setDefaultSectionSize(em + 3);
  fgBoard->setMinimumHeight(fgBoard->horizontalHeader()->height() + kRowsShown * (em + 3) +
                            2 * fgBoard->frameWidth());
  fgBoard->horizontalHeader()->setSectionsClickable(true);
  fgBoard->horizontalHeader()->setSortIndicatorShown(true);
  fgBoard->horizontalHeader()->setToolTip("按欄名排序 (再按反向,第三次回到原順序)");
  connect(fgBoard->horizontalHeader(), &QHeaderView::sectionClicked, this, &BoardTab::sortClicked);
  fgBoard->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fgBoard->setTextElideMode(Qt::ElideRight);
  fgBoard->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fgBoard->setSelectionBehavior(QAbstractItemView::SelectRows);
  fgBoard->setSelectionMode(QAbstractItemView::SingleSelection);
  fgBoard->setWordWrap(false);
  connect(fgBoard, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (const QTableWidgetItem* store = fgBoard->item(row, 0))
      emit storeClicked(store->data(Qt::UserRole).toString());
  });

  picHours = new HourChart(this);
  picHours->setObjectName("picHours");

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(4, 2, 4, 2);
  page->setSpacing(2);
  page->addLayout(bar);
  // Height beyond the smallest window goes three parts to the stores, one
  // to the chart.
  page->addWidget(fgBoard, 3);
  page->addWidget(picHours, 1);
}

void BoardTab::Refresh() {
  const BoardPage& page = m_.board;
  lblBoardDay->setText("日期: " + Q(FormatDate(page.day, "YYYY/MM/DD")));
  lblBoardMsg->setText(Q(page.message));
  lblBoardMsg->setToolTip(Q(page.message));
  cmdShowAllActivity->setVisible(!page.activityStore.empty());
  cmdShowAllActivity->setText("系統狀態只顯示分店 " + Q(page.activityStore) + " (按此全部顯示)");

  const auto& rows = page.board.rows;
  const BoardSummary summary = Summarize(page.board);
  for (size_t i = 0; i < kBoardStates.size(); ++i)
    lblBoardCount[i]->setText(
        QString("%1 %2").arg(StateText(kBoardStates[i])).arg(summary.counts[i]));
  if (txtBoardSearch->text() != Q(page.search)) txtBoardSearch->setText(Q(page.search));
  fgBoard->horizontalHeader()->setSortIndicator(
      page.sortColumn, page.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);

  const std::vector<int> shown = page.ShownRows();
  const int count = static_cast<int>(shown.size());
  if (fgBoard->rowCount() != count) fgBoard->setRowCount(count);
  for (int r = 0; r < count; ++r) {
    const BoardStoreRow& row = rows[shown[r]];
    const auto cells = BoardCells(row, page.board.day);
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
      SetCell(fgBoard, r, c, Q(cells[c]));
      fgBoard->item(r, c)->setToolTip(Q(cells[c]));
    }
    QTableWidgetItem* store = fgBoard->item(r, 0);
    store->setData(Qt::UserRole, Q(row.storeID));
    QTableWidgetItem* state = fgBoard->item(r, kStateColumn);
    const BoardState s = StateOf(row);
    state->setBackground(StateColor(s));
    state->setForeground(s == BoardState::Some ? Qt::black : Qt::white);
    state->setTextAlignment(Qt::AlignCenter);
    // The cause of the last failure where the eye is: the store and its state.
    const QString failure = FailureTip(Q(cells[kFailureColumn]));
    if (!failure.isEmpty()) {
      store->setToolTip(Q(cells[0]) + "\n" + failure);
      state->setToolTip(Q(cells[kStateColumn]) + "\n" + failure);
    }
    // The store whose activity alone is shown stands out.
    QFont f = fgBoard->font();
    f.setBold(row.storeID == page.activityStore);
    store->setFont(f);
  }
  picHours->SetHours(page.board.hours);
}

}  // namespace tovrak
