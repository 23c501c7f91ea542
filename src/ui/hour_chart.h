// Arrivals by hour: store files imported per hour of the board's day as
// bars, the same weekday a week earlier as a line, painted with QPainter.
#pragma once

#include <QWidget>
#include <array>

#include "board/store_board.h"

namespace tovrak {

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
