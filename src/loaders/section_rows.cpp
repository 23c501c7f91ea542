#include "loaders/section_rows.h"

#include "base/text.h"
#include "db/plain_road.h"
#include "db/recordset.h"
#include "db/server_text.h"
#include "format/literal.h"
#include "format/table_text.h"
#include "loaders/loader_statements.h"

namespace tovrak {

namespace {

bool IsAscii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

ErrorInfo NotPlainSql(const std::string& what) {
  // The same number and form as the server's own syntax error, so the
  // error log reads alike whichever of the two refused the line.
  return {42601, "[42601] syntax error: not a single SQL literal or plain name: " + what};
}

void SectionRows::Begin(const std::string& table, const std::string& columnList) {
  Flush();
  table_ = table;
  bulkTable_ = table;
  while (!bulkTable_.empty() && bulkTable_.back() == ' ') bulkTable_.pop_back();
  columnList_ = columnList;
  namesPlain_ = IsPlainColumnList(columnList) && IsPlainIdentifier(bulkTable_);
  columns_ = namesPlain_ ? SplitCommas(columnList) : std::vector<std::string>{};
  // The row statement names the table and its columns quoted, so that a
  // name that is also a keyword (order, desc) is still a name. Only plain
  // names ever reach a statement.
  if (namesPlain_) {
    const bool sqlServer = conn_.IsSqlServer();
    table_ = QuoteName(sqlServer, bulkTable_);
    columnList_ = QuoteNameList(sqlServer, columnList);
  }
  types_.reset();
  probed_ = false;
}

void SectionRows::ProbeTypes() {
  probed_ = true;
  if (!namesPlain_ || PlainRoad()) return;  // the plain road sends row statements only
  // The column types decide which numbers may go the fast way. A probe the
  // server refuses (a misspelt column) must not spoil the transaction: the
  // row statements then report the server's own error at the right line.
  const std::string sql = ColumnTypesProbe(conn_.IsSqlServer(), bulkTable_, columns_);
  const bool guarded = conn_.InTransaction();
  const std::string sp = "tovrak_type_probe";
  try {
    if (guarded) conn_.Savepoint(sp);
    Recordset rs = conn_.Execute(sql);
    if (guarded) conn_.ReleaseSavepoint(sp);
    if (rs.FieldCount() != static_cast<int>(columns_.size())) return;
    std::vector<int> types;
    for (int i = 0; i < rs.FieldCount(); ++i) types.push_back(rs.FieldAt(i).type);
    types_ = std::move(types);
  } catch (const Error&) {
    try {
      if (guarded) conn_.RollbackToSavepoint(sp);
    } catch (const Error&) {
      // the connection is gone: the next statement reports it at its line
    }
  }
}

// True when every value reads the same through the bulk path as through the
// row statement. A quoted text and NULL do: the server reads a quoted text
// with the column's own input, as COPY does. A bare number is typed by the
// server first and then converted, which can differ from the column's input
// (3.5 into an integer column is rounded by INSERT and refused by COPY; 007
// into a text column is stored as 7), so it goes the fast way only into
// numeric columns, and into integer columns without a decimal point. On SQL
// Server the row statement's '...' is narrowed to the database's code page
// while the bulk path sends N'...', so only ASCII texts are sure there.
bool SectionRows::FitsBulk(std::vector<Literal>& lits, BulkRow& out) const {
  if (!types_ || lits.size() != types_->size()) return false;
  const bool narrowText = conn_.IsSqlServer();
  out.clear();
  out.reserve(lits.size());
  for (size_t i = 0; i < lits.size(); ++i) {
    Literal& lit = lits[i];
    switch (lit.kind) {
      case Literal::Kind::Null:
        out.emplace_back(std::nullopt);
        break;
      case Literal::Kind::Text:
        if (narrowText && !IsAscii(lit.text)) return false;
        out.emplace_back(std::move(lit.text));
        break;
      case Literal::Kind::Number: {
        const int t = (*types_)[i];
        const bool ok =
            t == adNumeric || (t == adInteger && lit.text.find('.') == std::string::npos);
        if (!ok) return false;
        out.emplace_back(std::move(lit.text));
        break;
      }
    }
  }
  return true;
}

void SectionRows::Add(std::vector<std::string> values, long line, long row) {
  ++added_;
  std::vector<Literal> lits;
  lits.reserve(values.size());
  const std::string* bad = namesPlain_ ? nullptr : &columnList_;
  for (const std::string& v : values) {
    if (bad) break;
    auto lit = ParseLiteral(v);
    if (!lit)
      bad = &v;
    else
      lits.push_back(std::move(*lit));
  }
  if (bad) {
    // Refused as the server would refuse its statement: the rows before it
    // go first, so an earlier refused row is still the one reported.
    const ErrorInfo e = NotPlainSql(*bad);
    Flush();
    throw RowRefused(e, line, row);
  }
  if (!probed_) ProbeTypes();
  BulkRow bulkRow;
  if (!PlainRoad() && FitsBulk(lits, bulkRow)) {
    pending_.push_back({std::move(values), {}, line, row});
    bulk_.push_back(std::move(bulkRow));
    if (pending_.size() >= kBatchRows) Flush();
    return;
  }
  Flush();
  SendStatement({std::move(values), {}, line, row});
}

void SectionRows::AddLine(std::string text, const std::vector<Literal>& literals, size_t count,
                          long line, long row) {
  // A line with anything but literals goes the way of Add, which names
  // what it refuses.
  if (!namesPlain_ || literals.size() != count) return Add(DataLineValues(text), line, row);
  ++added_;
  // A copy of this thread's own: the literals may have been made on another.
  lits_ = literals;
  if (!probed_) ProbeTypes();
  BulkRow bulkRow;
  if (!PlainRoad() && FitsBulk(lits_, bulkRow)) {
    pending_.push_back({{}, std::move(text), line, row});
    bulk_.push_back(std::move(bulkRow));
    if (pending_.size() >= kBatchRows) Flush();
    return;
  }
  Flush();
  SendStatement({DataLineValues(text), {}, line, row});
}

void SectionRows::SendStatement(const Pending& p) {
  const std::string sql =
      RowStatement(table_, columnList_, p.values.empty() ? DataLineValues(p.text) : p.values);
  try {
    conn_.Execute(sql);
  } catch (...) {
    throw RowRefused(CurrentError(), p.line, p.row);
  }
}

void SectionRows::SendBulk(const std::vector<BulkRow>& bulk, size_t from, size_t to) {
  if (from == 0 && to == bulk.size()) {
    conn_.BulkLoad(bulkTable_, columns_, bulk);
    return;
  }
  const std::vector<BulkRow> part(bulk.begin() + from, bulk.begin() + to);
  conn_.BulkLoad(bulkTable_, columns_, part);
}

void SectionRows::Flush() {
  // A refused batch leaves nothing behind; the rows before the one the
  // server names are sent again, and that row goes as its own statement,
  // so the error reported is the statement's, with its line and row.
  const std::vector<Pending> rows = std::move(pending_);
  const std::vector<BulkRow> bulk = std::move(bulk_);
  pending_.clear();
  bulk_.clear();
  size_t start = 0;
  while (start < rows.size()) {
    try {
      SendBulk(bulk, start, rows.size());
      break;
    } catch (const BulkLoadError& e) {
      const size_t bad = e.row();
      if (bad == 0 || start + bad > rows.size()) {
        for (size_t i = start; i < rows.size(); ++i) SendStatement(rows[i]);
        break;
      }
      if (bad > 1) {
        try {
          SendBulk(bulk, start, start + bad - 1);
        } catch (const BulkLoadError&) {
          for (size_t i = start; i < start + bad - 1; ++i) SendStatement(rows[i]);
        }
      }
      SendStatement(rows[start + bad - 1]);
      start += bad;
    } catch (...) {
      throw RowRefused(CurrentError(), rows[start].line, rows[start].row);
    }
  }
}

}  // namespace tovrak
