/*
 * Keeps a table as a vector of rows, each holding text cells and a long of row data. Reset and
 * SetCols set the width, and AddItem and SetFormatString split text into cells. EmptyRow builds
 * every new row, so it has cols_ cells when made.
 */
#include "base/grid.h"

#include <stdexcept>

namespace tovrak {

void Grid::Reset(int cols, int fixedRows) {
  cols_ = cols;
  fixedRows_ = fixedRows;
  rows_.assign(fixedRows, EmptyRow());
}

void Grid::SetFormatString(std::string_view format) {
  // A grid with no rows gets one, so the titles have a row 0.
  if (rows_.empty()) rows_.push_back(EmptyRow());
  int col = 0;
  size_t pos = 0;
  while (col < cols_) {
    size_t bar = format.find('|', pos);
    // With no bar left, bar - pos wraps and substr takes the rest, so "a|b" in three columns
    // leaves column 2 as it was.
    rows_[0].cells[col++] = std::string(format.substr(pos, bar - pos));
    if (bar == std::string_view::npos) break;
    pos = bar + 1;
  }
}

void Grid::SetCols(int cols) {
  cols_ = cols;
  for (Row& r : rows_) r.cells.resize(cols);
}

void Grid::SetRows(int rows) {
  if (rows < 0) throw std::out_of_range("Grid rows");
  rows_.resize(rows, EmptyRow());
}

void Grid::AddItem(std::string_view line, int at) {
  Row row = EmptyRow();
  size_t pos = 0;
  for (int col = 0; col < cols_; ++col) {
    size_t tab = line.find('\t', pos);
    row.cells[col] = std::string(line.substr(pos, tab - pos));
    if (tab == std::string_view::npos) break;
    pos = tab + 1;
  }
  // An `at` out of range, such as -1 or Rows(), appends the row.
  if (at < 0 || at >= Rows()) {
    rows_.push_back(std::move(row));
  } else {
    rows_.insert(rows_.begin() + at, std::move(row));
  }
}

void Grid::RemoveItem(int row) {
  if (row < 0 || row >= Rows()) throw std::out_of_range("Grid row");
  rows_.erase(rows_.begin() + row);
}

int Grid::FindRow(std::string_view text, int fromRow, int col) const {
  for (int r = fromRow; r < Rows(); ++r)
    if (col < cols_ && rows_[r].cells[col] == text) return r;
  return -1;
}

}  // namespace tovrak
