#include "ui/hour_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/window_font.h"

namespace tovrak {

namespace {
const QColor kBar(40, 90, 170);
const QColor kWeekAgo(230, 120, 0);
}  // namespace

HourChart::HourChart(QWidget* parent) : QWidget(parent) {
  setFont(WindowFont(8));
  setMinimumHeight(56);
}

void HourChart::SetHours(const std::array<HourCount, 24>& hours) {
  if (hours == hours_) return;
  hours_ = hours;
  update();
}

void HourChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), palette().base());
  const QFontMetrics fm = fontMetrics();
  const int line = fm.height();
  int top = 0;
  for (const HourCount& h : hours_) top = std::max({top, h.day, h.weekAgo});
  const QColor ink = palette().text().color();

  // On the left the title and the legend, one under the other; the plot
  // takes the rest of the height, the hours under it.
  const int column =
      6 + std::max(fm.horizontalAdvance("每小時轉入檔案"), 18 + fm.horizontalAdvance("上週同日"));
  p.setPen(ink);
  p.drawText(QPoint(6, 2 + fm.ascent()), "每小時轉入檔案");
  const int dayY = 2 + line, weekY = 2 + 2 * line;
  p.fillRect(QRect(6, dayY + 3, 12, line - 6), kBar);
  p.drawText(QPoint(24, dayY + fm.ascent()), "本日");
  p.drawText(QPoint(24, weekY + fm.ascent()), "上週同日");
  p.setPen(QPen(kWeekAgo, 2));
  p.drawLine(6, weekY + line / 2, 18, weekY + line / 2);

  const int axis = fm.horizontalAdvance(QString::number(std::max(top, 10))) + 4;
  const QRect plot(column + axis + 4, 3, width() - column - axis - 10, height() - line - 6);
  if (plot.height() <= 4 || plot.width() <= 24) return;
  p.setPen(palette().mid().color());
  p.drawLine(plot.bottomLeft(), plot.bottomRight());
  p.drawLine(plot.topLeft(), plot.bottomLeft());
  p.setPen(ink);
  p.drawText(QRect(column, plot.top() - 2, axis, line), Qt::AlignRight | Qt::AlignTop,
             QString::number(top));
  p.drawText(QRect(column, plot.bottom() - line + 2, axis, line), Qt::AlignRight | Qt::AlignBottom,
             "0");
  const double slot = plot.width() / 24.0;
  const double scale = top > 0 ? plot.height() / static_cast<double>(top) : 0;
  QPainterPath week;
  for (int h = 0; h < 24; ++h) {
    const double left = plot.left() + h * slot;
    const double bar = hours_[h].day * scale;
    if (bar > 0) p.fillRect(QRectF(left + slot * 0.15, plot.bottom() - bar, slot * 0.7, bar), kBar);
    const QPointF point(left + slot / 2, plot.bottom() - hours_[h].weekAgo * scale);
    if (h == 0)
      week.moveTo(point);
    else
      week.lineTo(point);
    if (h % 3 == 0) {
      p.setPen(ink);
      p.drawText(QRectF(left, plot.bottom() + 2, slot * 3, line), Qt::AlignLeft,
                 QString("%1時").arg(h));
    }
  }
  p.setPen(QPen(kWeekAgo, 1.5));
  p.drawPath(week);
}

}  // namespace tovrak
