// A grid used as an in-memory table of text cells: a number of fixed
// (header) rows, then data rows; rows are added as tab-separated lines.
// The window only displays it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovrak {

class Grid {
 public:
  Grid() = default;
  Grid(int cols, int fixedRows) { Reset(cols, fixedRows); }

  // `cols` columns, `fixedRows` empty header rows, no data rows.
  void Reset(int cols, int fixedRows);
  // Header titles "a|b|c" into row 0.
  void SetFormatString(std::string_view format);

  int Cols() const { return cols_; }
  void SetCols(int cols);
  int FixedRows() const { return fixedRows_; }
  int Rows() const { return static_cast<int>(rows_.size()); }
  // Cuts or extends (with empty rows) to `rows` rows.
  void SetRows(int rows);

  // Adds a row whose cells are the tab-separated pieces of `line` (pieces
  // beyond the last column are dropped); at the end, or before row `at`.
  void AddItem(std::string_view line, int at = -1);
  void RemoveItem(int row);

  const std::string& TextMatrix(int row, int col) const { return rows_.at(row).cells.at(col); }
  void SetTextMatrix(int row, int col, std::string text) {
    rows_.at(row).cells.at(col) = std::move(text);
  }
  long RowData(int row) const { return rows_.at(row).data; }
  void SetRowData(int row, long data) { rows_.at(row).data = data; }
  // Row whose cell `col` equals `text`, searching from `fromRow`; -1 when none.
  int FindRow(std::string_view text, int fromRow, int col) const;

 private:
  struct Row {
    std::vector<std::string> cells;
    long data = 0;
  };
  Row EmptyRow() const { return Row{std::vector<std::string>(cols_), 0}; }

  int cols_ = 0;
  int fixedRows_ = 0;
  std::vector<Row> rows_;
};

}  // namespace tovrak
