// A statement's literals set apart as typed parameters, so that PostgreSQL
// parses and plans each distinct text once per session instead of once per
// row. Only statements that return no rows (INSERT, UPDATE and DELETE
// without RETURNING) are prepared: a prepared query fails once the columns
// it returns change. Only literals whose meaning cannot change are set
// apart:
//
//   - the values of a one-row INSERT ... VALUES at the statement's top level,
//     each of which the server coerces to its column;
//   - a literal compared with a column, `name = literal`, followed by the
//     end, AND, OR, WHERE, "," or ")".
//
// A quoted literal goes untyped (the server types it from its column, as it
// types the quoted literal) and a bare number goes with the type the
// server's parser gives it (int4 when it fits, else int8, else numeric; any
// number with a decimal point numeric), so that an accepted value stores
// the same and a refused one is refused with the same error. Every other
// literal stays where it stands. A text the scanner is not sure of (a
// comment, a dollar quote, an escape string, a backslash, several
// statements) is not parameterized at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrak {

struct ParameterizedStatement {
  std::string text;                 // the statement with $1..$n in place of the literals set apart
  std::vector<std::string> values;  // their values, as the types' input functions read them
  std::vector<unsigned> types;      // PostgreSQL type OIDs; 0: untyped
};

// nullopt when no literal of `sql` can be set apart.
std::optional<ParameterizedStatement> ParameterizeLiterals(std::string_view sql);

}  // namespace tovrak
