// What a store's file may put into a statement: single SQL literals and
// plain names, nothing else. A data line or a name that fails these checks
// is treated exactly like a statement the database refused, so nothing a
// file holds can add or change a statement.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace tovrak {

struct Literal {
  enum class Kind { Null, Number, Text };
  Kind kind = Kind::Null;
  std::string text;  // the number as written, or the text without quotes (apostrophes undoubled)
};

// One converted value: NULL (any case), a number (optional sign, digits with
// an optional decimal part), or an apostrophe-quoted text whose inner
// apostrophes are doubled. nullopt for anything else.
std::optional<Literal> ParseLiteral(std::string_view value);
inline bool IsSqlLiteral(std::string_view value) { return ParseLiteral(value).has_value(); }

// The literals of a data line's values (the line split at every comma, each
// piece through the value rule: what DataLineValues gives) into `out`, in
// order, up to the first value that is no literal; returns the number of
// values. All values are literals when `out` holds that many. Makes no
// value on the way: this is the loaders' check of every data line.
size_t DataLineLiterals(std::string_view line, std::vector<Literal>& out);

// A field-definition line: plain identifiers separated by commas.
bool IsPlainColumnList(std::string_view line);

}  // namespace tovrak
