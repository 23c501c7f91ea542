// Shows a core Grid in a Qt view: row 0 of the grid gives the column
// headers, the rows after the fixed rows are the data.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <string>
#include <vector>

#include "base/grid.h"

namespace tovrak {

class GridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // `grid` must outlive the model.
  explicit GridModel(const Grid& grid, QObject* parent = nullptr);

  // Takes the grid's current content; true when it had changed.
  bool Sync();

  // The text colour of a row, from its cells (an invalid QVariant: the view's).
  using RowColour = std::function<QVariant(const std::vector<std::string>& cells)>;
  void SetRowColour(RowColour colour) { colour_ = std::move(colour); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  using Rows = std::vector<std::vector<std::string>>;
  Rows Snapshot() const;

  const Grid& grid_;
  RowColour colour_;
  Rows header_;
  Rows rows_;
};

}  // namespace tovrak
