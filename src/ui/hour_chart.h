// Arrivals by hour: store files imported per hour of the board's day as
// bars, the same weekday a week earlier as a line, painted with QPainter.
#pragma once

#include <QWidget>
#include <array>
#include <vector>

#include "board/store_board.h"

namespace tovrak {

// The value ticks for counts up to `top` (the plot's top, at least 1): 0
// and equal steps of 1, 2 or 5 times a power of ten up to `top`, at most
// `most` steps (at least one), as many as fit. E.g. 22 in at most 4
// steps: 0 5 10 15 20; in at most 2: 0 10 20.
std::vector<int> AxisTicks(int top, int most);
// Every how many hours an hour is named under the chart, so that the
// names (each `labelWidth` wide) keep half a name apart: 1, 2, 3, 4, 6 or 12.
int HourLabelStep(double slotWidth, int labelWidth);

class HourChart : public QWidget {
  Q_OBJECT
 public:
  explicit HourChart(QWidget* parent = nullptr);
  void SetHours(const std::array<HourCount, 24>& hours);
  const std::array<HourCount, 24>& hours() const { return hours_; }
  QSize sizeHint() const override { return {600, 72}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::array<HourCount, 24> hours_{};
};

}  // namespace tovrak
