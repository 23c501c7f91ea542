// A forward-only row set: the result of one query, read from the first row
// to the last. It owns a copy of the rows, so it stays readable after its
// connection is closed or reused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrak {

// The ADO type codes the program looks at; every other column type is
// reported as adVarWChar.
enum AdoType : int {
  adDate = 7,  // date with time of day (not produced by our backends)
  adInteger = 3,
  adDouble = 5,
  adNumeric = 131,
  adDBDate = 133,       // date only
  adDBTimeStamp = 135,  // date and time of day
  adBoolean = 11,
  adVarWChar = 202,
};

struct Field {
  std::string name;
  int type = adVarWChar;
};

class Recordset {
 public:
  Recordset() = default;
  Recordset(std::vector<Field> fields, std::vector<std::vector<std::optional<std::string>>> rows)
      : fields_(std::move(fields)), rows_(std::move(rows)) {}

  // True when there is no current row (empty result, or moved past the last).
  bool Eof() const { return closed_ || pos_ >= rows_.size(); }
  void MoveNext() {
    if (!Eof()) ++pos_;
  }
  void Close() { closed_ = true; }

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const Field& FieldAt(int index) const;  // throws Error 3265 when out of range
  // Position of a field by name without regard to case; throws Error 3265 when none.
  int FieldIndex(std::string_view name) const;

  // The current row's value: UTF-8 text, nullopt for NULL. Dates read as
  // "YYYY/MM/DD HH:MM:SS" (adDBTimeStamp) or "YYYY/MM/DD" (adDBDate).
  // Throws Error 3021 when there is no current row.
  const std::optional<std::string>& Value(int index) const;
  const std::optional<std::string>& Value(std::string_view name) const {
    return Value(FieldIndex(name));
  }
  // The same with NULL as empty text.
  std::string Text(int index) const { return Value(index).value_or(""); }
  std::string Text(std::string_view name) const { return Value(name).value_or(""); }

 private:
  std::vector<Field> fields_;
  std::vector<std::vector<std::optional<std::string>>> rows_;
  size_t pos_ = 0;
  bool closed_ = false;
};

}  // namespace tovrak
