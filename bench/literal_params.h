// A statement of literals turned into the same statement with parameters,
// for the bound that replays a pass with prepared statements. Every literal
// of an INSERT's VALUES list and every literal right after "column =" becomes
// $n; its type is chosen so that the server reads the value as it reads the
// literal: a quoted literal untyped (left to its context, as the literal
// is), an integer int4 when it fits, int8 when that fits, numeric otherwise,
// a number with a point or an exponent numeric. NULL, now() and anything
// else that is no literal stay in the text.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

namespace tovrak::bench {

struct ParamStatement {
  std::string text;                 // with $1, $2, ... in place of the literals
  std::vector<Oid> types;           // 0: untyped
  std::vector<std::string> values;  // the literals' values, as text
  // The text and its types: statements with the same key share one prepared statement.
  std::string Key() const;
};

ParamStatement WithParameters(const std::string& sql);

}  // namespace tovrak::bench
