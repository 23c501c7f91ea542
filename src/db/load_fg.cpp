/*
 * Runs a query and copies each result row into a grid as one tab-separated line, so the grid
 * serves as an in-memory table. Any failure is reported and yields false.
 */
#include "db/load_fg.h"

#include "base/date_format.h"
#include "base/errors.h"
#include "base/logs.h"
#include "base/text.h"
#include "db/connection.h"

namespace tovrak {

bool LoadFG(Connection* conn, Grid& grid, std::string sql, bool append) {
  bool loaded = false;
  try {
    if (!conn) throw NoObject();
    Recordset rs = conn->Execute(sql);
    // Clearing comes after the query has run, so a query that fails leaves the grid's rows as they
    // were.
    if (!append) grid.SetRows(grid.FixedRows());
    if (!rs.Eof()) {
      // Columns are set only when rows came, so an empty result leaves them unchanged.
      grid.SetCols(rs.FieldCount());
      for (; !rs.Eof(); rs.MoveNext()) {
        std::string line;
        for (int c = 0; c < rs.FieldCount(); ++c) {
          const Field& f = rs.FieldAt(c);
          const auto& v = rs.Value(c);
          const bool isDate = f.type == adDBTimeStamp || f.type == adDate || f.type == adDBDate;
          const std::string name = UCase(f.name);
          if (!v) {
            // NULL: an empty cell
          } else if (isDate && name != "FILEDATE" && name != "UPDDATE") {
            line += DBDateDisp(std::optional<std::string_view>(*v));
          } else {
            line += *v;
          }
          // Every cell, the last one too, ends with a tab.
          line += '\t';
        }
        grid.AddItem(line);
        grid.SetRowData(grid.Rows() - 1, 9);
      }
      loaded = true;
    }
  } catch (...) {
    ReportError("LoadFG\r\npvSQL:" + sql, CurrentError());
    loaded = false;
  }
  return loaded;
}

}  // namespace tovrak
