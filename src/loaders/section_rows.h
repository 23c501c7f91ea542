// Sends the data lines of one table section to its table. Rows whose values
// the database is sure to read exactly as it reads the row statement go in
// batches through Connection::BulkLoad (COPY on libpq); every other row goes
// as its row statement. Whichever way a row goes, the same rows are stored
// and a refused row is reported with its own line and row number.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "db/connection.h"
#include "format/literal.h"

namespace tovrak {

// A data line the database refused, or that holds something other than
// plain literals (refused the same way, before anything of it is sent).
class RowRefused : public Error {
 public:
  RowRefused(const ErrorInfo& e, long line, long row)
      : Error(e.number, e.description), line_(line), row_(row) {}
  long line() const { return line_; }
  long row() const { return row_; }

 private:
  long line_, row_;
};

// The error of a data line or field-definition line that fails the literal
// or name check: reported like the syntax error the server would give.
ErrorInfo NotPlainSql(const std::string& what);

class SectionRows {
 public:
  // `conn` must stay open, inside the caller's transaction, while in use.
  explicit SectionRows(Connection& conn) : conn_(conn) {}

  // A new section: the rows go to `table` (as written in the header) with
  // the field-definition line `columnList`. Sends what is still waiting.
  void Begin(const std::string& table, const std::string& columnList);
  // One data line, its pieces already through the value rule. Throws
  // RowRefused (for this row or an earlier one still waiting).
  void Add(std::vector<std::string> values, long line, long row);
  // The same for a data line as read (its values are DataLineValues(text)),
  // already checked: `literals` and `count` as DataLineLiterals(text) gives
  // them. The row keeps its line, and its values are made only when it goes
  // as its row statement.
  void AddLine(std::string text, const std::vector<Literal>& literals, size_t count, long line,
               long row);
  // Sends every waiting row; throws RowRefused.
  void Flush();
  // The data lines given to Add and AddLine: the rows written once the
  // caller's transaction commits.
  long added() const { return added_; }

  static constexpr size_t kBatchRows = 2000;

 private:
  struct Pending {
    std::vector<std::string> values;  // empty: DataLineValues(text)
    std::string text;
    long line, row;
  };
  // Moves the literals' texts into `out` when the row fits.
  bool FitsBulk(std::vector<Literal>& lits, BulkRow& out) const;
  void ProbeTypes();
  void SendStatement(const Pending& p);
  void SendBulk(const std::vector<BulkRow>& bulk, size_t from, size_t to);

  Connection& conn_;
  // The row statement's table and column list, quoted when the names are
  // plain; as written otherwise (what a refusal names then).
  std::string table_;
  std::string bulkTable_;  // without the trailing spaces a header may carry
  std::string columnList_;
  std::vector<std::string> columns_;
  bool namesPlain_ = false;
  std::optional<std::vector<int>> types_;  // column types; nullopt: not known (statements only)
  bool probed_ = false;
  std::vector<Pending> pending_;
  std::vector<BulkRow> bulk_;
  long added_ = 0;
  std::vector<Literal> lits_;  // AddLine's copy, kept for its capacity
};

}  // namespace tovrak
