/*
 * Implements a fixed-size coloured circle, a sunken label that paints a left-to-right fill behind
 * its text and reports left clicks, and a table view over a core grid that refits its columns on
 * sync and resize.
 */
#include "ui/status_widgets.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include "ui/grid_model.h"

namespace tovrak {

Lamp::Lamp(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
  setFixedSize(sizeHint());
}

void Lamp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(color_);
  // Shrinking the rect keeps the 1-pixel outline and its antialiasing inside the 20 by 20 widget.
  p.drawEllipse(rect().adjusted(1, 1, -2, -2));
}

StatusPanelWidget::StatusPanelWidget(QWidget* parent) : QLabel(parent) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  setMargin(2);
  setTextFormat(Qt::PlainText);
}

void StatusPanelWidget::setFloodPercent(int percent) {
  if (percent == flood_) return;
  flood_ = percent;
  // The caption stays readable on the fill.
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, flood_ > 0 ? QColor(Qt::white) : QColor(Qt::black));
  setPalette(pal);
  update();
}

void StatusPanelWidget::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit clicked();
}

void StatusPanelWidget::paintEvent(QPaintEvent* e) {
  if (flood_ > 0) {
    QPainter p(this);
    QRect r = contentsRect();
    // The fill width is the percentage of the contents width, rounded down: 200 pixels at 37
    // percent gives 74. QLabel then paints the text over the fill.
    r.setWidth(r.width() * flood_ / 100);
    p.fillRect(r, QColor(0, 0, 160));
  }
  QLabel::paintEvent(e);
}

GridView::GridView(const Grid& grid, QWidget* parent)
    : QTableView(parent), model_(new GridModel(grid, this)) {
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  FitColumns();
}

void GridView::Sync() {
  if (model_->Sync()) FitColumns();
}

void GridView::resizeEvent(QResizeEvent* e) {
  QTableView::resizeEvent(e);
  FitColumns();
}

void GridView::FitColumns() {
  resizeColumnsToContents();
  const int last = model_->columnCount() - 1;
  if (last < 0) return;
  int used = 0;
  for (int c = 0; c < last; ++c) used += columnWidth(c);
  const int room = viewport()->width() - used;
  // Only the last column is widened. With a 600-pixel viewport and earlier columns of 150 and 200,
  // a last column narrower than 250 becomes 250, and a wider one stays as it is.
  if (columnWidth(last) < room) setColumnWidth(last, room);
}

}  // namespace tovrak
