// Small display widgets of the main window: the round status lamps, the
// status panel with its fill flash, and a read-only view of a core grid.
#pragma once

#include <QColor>
#include <QLabel>
#include <QTableView>
#include <QWidget>

namespace tovrak {

class Grid;
class GridModel;

// A small filled circle (shpGo, shpWait, shpError).
class Lamp : public QWidget {
  Q_OBJECT
 public:
  Lamp(const QColor& color, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {20, 20}; }
  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor color_;
};

// The status panel elaMsg: one line of text; a fill level of 100 shows
// the whole panel in the fill colour. A click asks for it to be emptied.
class StatusPanelWidget : public QLabel {
  Q_OBJECT
 public:
  explicit StatusPanelWidget(QWidget* parent = nullptr);
  void setFloodPercent(int percent);
  int floodPercent() const { return flood_; }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  int flood_ = 0;
};

// A read-only table view of a core grid whose columns follow their contents.
class GridView : public QTableView {
  Q_OBJECT
 public:
  GridView(const Grid& grid, QWidget* parent = nullptr);
  // Takes the grid's current content and sizes the columns when it changed.
  void Sync();
  GridModel* gridModel() const { return model_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // Columns as wide as their contents (a long message scrolls sideways
  // rather than being cut), the last one at least filling the view.
  void FitColumns();
  GridModel* model_;
};

}  // namespace tovrak
