// The SQL dialect of the headquarters connection and the routines that turn
// values into SQL literals. All statements are built as text, so these
// literal routines are what keeps a quote inside a value from ending it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "base/sql_globals.h"

namespace tovrak {

class Connection;

// Sets gDBType, gDBNow, gDBDateQuote and gDBNewIDSQL for `conn` (gCNT when
// null). The key is "POSTGRE" when the connection string holds "PostgreSQL"
// after its first character, else the first seven letters of the provider
// name, upper-cased; `dialectKey`, when given, replaces it (exact match).
// With no connection at all: ReportError("basADODB_SetDBType"), globals kept.
void SetDBType(Connection* conn = nullptr, std::optional<std::string> dialectKey = std::nullopt);

// A date-time literal of the current dialect ('2024/03/05 14:07:09',
// #...#, or TO_DATE(...)), or NULL when the value is not a date. A provider
// key "MSDAORA" asks for the TO_DATE form whatever the dialect.
std::string QuotDate(const DateTime& value, std::string_view providerKey = {});
std::string QuotDate(std::optional<std::string_view> value, std::string_view providerKey = {});

// 'text' with apostrophes doubled and outer spaces removed; null gives ''.
std::string QuotStr(std::optional<std::string_view> value);
// As QuotStr, also without commas, CR LF pairs and lone LFs (a lone CR stays).
std::string QuotCleanStr(std::optional<std::string_view> value);

}  // namespace tovrak
