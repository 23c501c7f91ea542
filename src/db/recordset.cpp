/*
 * Bounds-checks a Recordset's field and row access, throwing ADO-numbered Errors when an index, a
 * name or the current row is missing.
 */
#include "db/recordset.h"

#include "base/errors.h"
#include "base/text.h"

namespace tovrak {

namespace {
[[noreturn]] void NotInCollection() {
  throw Error(
      3265,
      "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}
}  // namespace

const Field& Recordset::FieldAt(int index) const {
  if (index < 0 || index >= FieldCount()) NotInCollection();
  return fields_[static_cast<size_t>(index)];
}

int Recordset::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (EqualsNoCase(fields_[i].name, name)) return static_cast<int>(i);
  // NotInCollection never returns, so no value is needed after the loop.
  NotInCollection();
}

const std::optional<std::string>& Recordset::Value(int index) const {
  if (Eof())
    throw Error(3021, "Either BOF or EOF is True, or the current record has been deleted.");
  // Called only for its range check, which throws 3265 before rows_ is indexed.
  FieldAt(index);
  return rows_[pos_][static_cast<size_t>(index)];
}

}  // namespace tovrak
