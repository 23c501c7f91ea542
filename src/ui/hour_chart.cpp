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
  setMinimumHeight(72);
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
  const QString title = QString("每小時轉入檔案數 (最多 %1)").arg(top);
  const QString dayText = "本日", weekText = "上週同日";

  // Title on the left, legend on the right, the plot below them.
  p.setPen(palette().text().color());
  p.drawText(QRect(6, 1, width() / 2, line), Qt::AlignLeft | Qt::AlignVCenter, title);
  int x = width() - 6 - fm.horizontalAdvance(weekText);
  p.drawText(QPoint(x, 1 + fm.ascent()), weekText);
  x -= 18;
  p.setPen(QPen(kWeekAgo, 2));
  p.drawLine(x, 1 + line / 2, x + 14, 1 + line / 2);
  x -= 8 + fm.horizontalAdvance(dayText);
  p.setPen(palette().text().color());
  p.drawText(QPoint(x, 1 + fm.ascent()), dayText);
  p.fillRect(QRect(x - 14, 3, 10, line - 4), kBar);

  const QRect plot(28, line + 3, width() - 34, height() - 2 * line - 6);
  if (plot.height() <= 4 || plot.width() <= 24) return;
  p.setPen(palette().mid().color());
  p.drawLine(plot.bottomLeft(), plot.bottomRight());
  const double slot = plot.width() / 24.0;
  const double scale = top > 0 ? plot.height() / static_cast<double>(top) : 0;
  QPainterPath week;
  for (int h = 0; h < 24; ++h) {
    const double left = plot.left() + h * slot;
    const int bar = static_cast<int>(hours_[h].day * scale + 0.5);
    if (bar > 0)
      p.fillRect(QRectF(left + slot * 0.15, plot.bottom() - bar, slot * 0.7, bar), kBar);
    const QPointF point(left + slot / 2, plot.bottom() - hours_[h].weekAgo * scale);
    if (h == 0)
      week.moveTo(point);
    else
      week.lineTo(point);
    if (h % 3 == 0) {
      p.setPen(palette().text().color());
      p.drawText(QRectF(left, plot.bottom() + 2, slot * 2, line), Qt::AlignLeft,
                 QString::number(h));
    }
  }
  p.setPen(QPen(kWeekAgo, 1.5));
  p.drawPath(week);
  p.setPen(palette().text().color());
  p.drawText(QRect(0, plot.top(), plot.left() - 4, line), Qt::AlignRight, QString::number(top));
  p.drawText(QRect(0, plot.bottom() - line, plot.left() - 4, line), Qt::AlignRight, "0");
}

}  // namespace tovrak
