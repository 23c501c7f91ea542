/*
 * Paints a 24-hour chart: one bar per hour for the day's count and a line for the same day a week
 * ago, with the title and legend in a column on the left. AxisTicks picks the value axis's ticks
 * from the available height. HourLabelStep thins out the hour names when the slots are too narrow.
 * SetHours repaints only when the counts change.
 */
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

// Takes the smallest step of 1, 2 or 5 times a power of ten that divides top into at most `most`
// steps, then lists its multiples from 0 to top. With top 37 and most 5: step 1 gives 37, 2 gives
// 18, 5 gives 7, 10 gives 3, so the ticks are 0, 10, 20, 30.
std::vector<int> AxisTicks(int top, int most) {
  // With top 0 the clamp still gives a step of 1 and ticks 0 and 1.
  top = std::max(top, 1);
  most = std::max(most, 1);
  long step = 1;
  for (long power = 1;; power *= 10) {
    const long steps[] = {power, 2 * power, 5 * power};
    const long* fit =
        std::find_if(std::begin(steps), std::end(steps), [&](long s) { return top / s <= most; });
    if (fit != std::end(steps)) {
      step = *fit;
      break;
    }
  }
  std::vector<int> ticks;
  for (long tick = 0; tick <= top; tick += step) ticks.push_back(static_cast<int>(tick));
  return ticks;
}

// Picks the smallest step whose span of slots is at least 1.5 label widths. With a slot of 10 and
// a label of 24, the span must reach 36: steps 1 to 3 give 10, 20 and 30, so 4 is chosen; past 6
// only 0時 and 12時 are named.
int HourLabelStep(double slotWidth, int labelWidth) {
  for (int step : {1, 2, 3, 4, 6})
    if (slotWidth * step >= labelWidth * 1.5) return step;
  return 12;
}

HourChart::HourChart(QWidget* parent) : QWidget(parent) {
  setFont(WindowFont(8));
  setMinimumHeight(56);
}

void HourChart::SetHours(const std::array<HourCount, 24>& hours) {
  // Equal counts skip the repaint.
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
  // The scale covers both series, so neither the bars nor the week-ago line go past the top.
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

  // The plot leaves a line below for the hours; a tick's number near the
  // top stays inside the chart.
  const int plotTop = 4;
  const int plotHeight = height() - plotTop - line - 5;
  // The number of ticks is how many text lines, plus two pixels each, fit in the plot's height.
  const std::vector<int> ticks = AxisTicks(top, std::max(1, plotHeight / (line + 2)));
  // A floor of 1 keeps the scale finite when every count is zero.
  const int axisTop = std::max(top, 1);
  // The axis is as wide as its last tick's number, the widest of them.
  const int axis = fm.horizontalAdvance(QString::number(ticks.back())) + 4;
  const QRect plot(column + axis + 4, plotTop, width() - column - axis - 10, plotHeight);
  // When the widget is too small, only the title and legend are drawn.
  if (plot.height() <= 4 || plot.width() <= 24) return;
  const double scale = plot.height() / static_cast<double>(axisTop);
  const QColor grid = palette().midlight().color();
  for (int tick : ticks) {
    // Adding 0.5 before the cast rounds a tick's height to the nearest pixel.
    const int y = plot.bottom() - static_cast<int>(tick * scale + 0.5);
    p.setPen(tick == 0 ? palette().mid().color() : grid);
    p.drawLine(plot.left() - 3, y, plot.right(), y);
    p.setPen(ink);
    p.drawText(QRect(column, std::max(0, y - line / 2), axis, line),
               Qt::AlignRight | Qt::AlignVCenter, QString::number(tick));
  }
  p.setPen(palette().mid().color());
  p.drawLine(plot.topLeft(), plot.bottomLeft());
  const double slot = plot.width() / 24.0;
  const int labelStep = HourLabelStep(slot, fm.horizontalAdvance("00時"));
  QPainterPath week;
  for (int h = 0; h < 24; ++h) {
    const double left = plot.left() + h * slot;
    const double bar = hours_[h].day * scale;
    // A bar takes the middle 70% of its hour's slot.
    if (bar > 0) p.fillRect(QRectF(left + slot * 0.15, plot.bottom() - bar, slot * 0.7, bar), kBar);
    const QPointF point(left + slot / 2, plot.bottom() - hours_[h].weekAgo * scale);
    if (h == 0)
      week.moveTo(point);
    else
      week.lineTo(point);
    // A tick at every hour's start, its name under every few.
    p.setPen(palette().mid().color());
    p.drawLine(QPointF(left, plot.bottom()), QPointF(left, plot.bottom() + 3));
    if (h % labelStep == 0) {
      p.setPen(ink);
      // The name's box spans labelStep slots, centred on the middle of its hour's slot.
      p.drawText(
          QRectF(left + slot / 2 - slot * labelStep / 2, plot.bottom() + 3, slot * labelStep, line),
          Qt::AlignHCenter | Qt::AlignTop, QString("%1時").arg(h));
    }
  }
  p.setPen(QPen(kWeekAgo, 1.5));
  // The week-ago line is drawn after all the bars, so it lies on top of them.
  p.drawPath(week);
}

}  // namespace tovrak
