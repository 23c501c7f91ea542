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
constexpr int kRowsShown = 20;     // rows that fit without a scroll bar
constexpr int kStretchColumn = 5;  // the failure message takes the room left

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
  if (item->text() != text) {
    item->setText(text);
    item->setToolTip(text);
  }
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
  auto* bar = new QHBoxLayout;
  bar->addWidget(lblBoardDay);
  bar->addWidget(cmdBoardDate);
  bar->addWidget(cmdBoardRefresh);
  bar->addWidget(lblBoardMsg, 1);
  bar->addWidget(cmdShowAllActivity);

  const QFont small = WindowFont(9);
  // The bar in a smaller face too: the stores and the chart need the height.
  for (QWidget* w : std::initializer_list<QWidget*>{lblBoardDay, cmdBoardDate, cmdBoardRefresh,
                                                    lblBoardMsg, cmdShowAllActivity})
    w->setFont(WindowFont(10));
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
  fgBoard->setFixedHeight(fgBoard->horizontalHeader()->height() + kRowsShown * (em + 3) +
                          2 * fgBoard->frameWidth());
  fgBoard->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fgBoard->setTextElideMode(Qt::ElideRight);
  fgBoard->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fgBoard->setSelectionBehavior(QAbstractItemView::SelectRows);
  fgBoard->setSelectionMode(QAbstractItemView::SingleSelection);
  fgBoard->setWordWrap(false);
  connect(fgBoard, &QTableWidget::cellClicked, this, [this](int row, int) {
    const auto& rows = m_.board.board.rows;
    if (row >= 0 && row < static_cast<int>(rows.size())) emit storeClicked(Q(rows[row].storeID));
  });

  picHours = new HourChart(this);
  picHours->setObjectName("picHours");

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(4, 2, 4, 2);
  page->setSpacing(2);
  page->addLayout(bar);
  page->addWidget(fgBoard);
  page->addWidget(picHours, 1);
}

void BoardTab::Refresh() {
  const BoardPage& page = m_.board;
  lblBoardDay->setText("日期: " + Q(FormatDate(page.day, "YYYY/MM/DD")));
  lblBoardMsg->setText(Q(page.message));
  cmdShowAllActivity->setVisible(!page.activityStore.empty());
  cmdShowAllActivity->setText("系統狀態只顯示分店 " + Q(page.activityStore) + " (按此全部顯示)");

  const auto& rows = page.board.rows;
  const int count = static_cast<int>(rows.size());
  if (fgBoard->rowCount() != count) fgBoard->setRowCount(count);
  for (int r = 0; r < count; ++r) {
    const auto cells = BoardCells(rows[r], page.board.day);
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) SetCell(fgBoard, r, c, Q(cells[c]));
    QTableWidgetItem* state = fgBoard->item(r, kStateColumn);
    const BoardState s = StateOf(rows[r]);
    state->setBackground(StateColor(s));
    state->setForeground(s == BoardState::Some ? Qt::black : Qt::white);
    state->setTextAlignment(Qt::AlignCenter);
    // The store whose activity alone is shown stands out.
    QFont f = fgBoard->font();
    f.setBold(rows[r].storeID == page.activityStore);
    fgBoard->item(r, 0)->setFont(f);
  }
  picHours->SetHours(page.board.hours);
}

}  // namespace tovrak
