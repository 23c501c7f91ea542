/*
 * Mirrors a core Grid for Qt views. Sync copies every cell, splits the fixed rows off as headers,
 * and resets the model only when headers or data changed. data and headerData read only these
 * copies, so a view sees the state of the last Sync.
 */
#include "ui/grid_model.h"

#include "ui/qt_text.h"

namespace tovrak {

GridModel::GridModel(const Grid& grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {
  Sync();
}

GridModel::Rows GridModel::Snapshot() const {
  Rows rows;
  rows.reserve(grid_.Rows());
  for (int r = 0; r < grid_.Rows(); ++r) {
    std::vector<std::string> cells;
    for (int c = 0; c < grid_.Cols(); ++c) cells.push_back(grid_.TextMatrix(r, c));
    rows.push_back(std::move(cells));
  }
  return rows;
}

bool GridModel::Sync() {
  Rows all = Snapshot();
  // The clamp covers a grid with fewer rows than fixed rows: every row becomes a header and there
  // is no data.
  const size_t fixed = std::min<size_t>(grid_.FixedRows(), all.size());
  Rows header(all.begin(), all.begin() + fixed);
  Rows data(all.begin() + fixed, all.end());
  // Unchanged content returns without a reset, so attached views keep their selection and scroll
  // position.
  if (header == header_ && data == rows_) return false;
  beginResetModel();
  header_ = std::move(header);
  rows_ = std::move(data);
  endResetModel();
  return true;
}

int GridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_.Cols();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto& row = rows_.at(index.row());
  if (role == Qt::ForegroundRole && colour_) return colour_(row);
  if (role != Qt::DisplayRole) return {};
  // A column beyond a short row shows as an empty string.
  return index.column() < static_cast<int>(row.size()) ? Q(row[index.column()]) : QString();
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only the first fixed row names the columns; other fixed rows are kept but not shown.
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || header_.empty()) return {};
  const auto& row = header_[0];
  return section < static_cast<int>(row.size()) ? Q(row[section]) : QString();
}

}  // namespace tovrak
