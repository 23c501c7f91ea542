// Fuzzes the data-line path: any line whose pieces all pass the literal
// check must give a row statement whose value list is exactly those
// literals, separated by commas, with nothing around them that SQL would
// read as another statement, a comment or an expression.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/cp950.h"
#include "base/text.h"
#include "format/literal.h"
#include "format/table_text.h"

namespace {

// Reads one SQL literal at `i` the way a server's lexer would; false when
// what stands there is anything else.
bool LexLiteral(std::string_view s, size_t& i) {
  if (i >= s.size()) return false;
  if (s[i] == '\'') {
    for (++i; i < s.size(); ++i) {
      if (s[i] == '\'') {
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          ++i;
          continue;
        }
        ++i;
        return true;
      }
    }
    return false;
  }
  if (tovrak::EqualsNoCase(s.substr(i, 4), "NULL")) {
    i += 4;
    return true;
  }
  size_t start = i;
  while (i < s.size() && std::string_view("+-0123456789.").find(s[i]) != std::string_view::npos)
    ++i;
  return i > start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto line = tovrak::FromCp950(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!line || line->find('\n') != std::string::npos) return 0;
  auto values = tovrak::DataLineValues(*line);
  for (const std::string& v : values)
    if (!tovrak::IsSqlLiteral(v)) return 0;  // refused: the line fails, nothing runs

  const std::string sql = tovrak::RowStatement("T", "c", values);
  const std::string_view head = "INSERT INTO T ( c )  Values ( ";
  if (sql.compare(0, head.size(), head) != 0) std::abort();
  std::string_view rest(sql);
  rest.remove_prefix(head.size());
  size_t i = 0;
  for (size_t n = 0; n < values.size(); ++n) {
    if (n && (i >= rest.size() || rest[i++] != ',')) std::abort();
    if (!LexLiteral(rest, i)) std::abort();
  }
  if (rest.substr(i) != " ) ") std::abort();
  return 0;
}
