// The SQL dialect of a connection and the routines that turn values into
// SQL literals. All statements are built as text, so these literal
// routines are what keeps a quote inside a value from ending it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "db/sql_dialect.h"

namespace tovrak {

class Connection;

// The dialect of a connection with this provider and connection string.
// The key is "POSTGRE" when the connection string holds "PostgreSQL" after
// its first character, else the first seven letters of the provider name,
// upper-cased; `dialectKey`, when given, replaces it (exact match).
SqlDialect DialectFor(const std::string& provider, const std::string& connectionString,
                      std::optional<std::string> dialectKey = std::nullopt);

// Sets the dialect of `conn` by DialectFor. With no connection at all:
// ReportError("basADODB_SetDBType"), nothing changed.
void SetDBType(Connection* conn, std::optional<std::string> dialectKey = std::nullopt);

// A date-time literal of `dialect` ('2024/03/05 14:07:09', #...#, or
// TO_DATE(...)), or NULL when the value is not a date. A provider key
// "MSDAORA" asks for the TO_DATE form whatever the dialect.
std::string QuotDate(const DateTime& value, const SqlDialect& dialect,
                     std::string_view providerKey = {});
std::string QuotDate(std::optional<std::string_view> value, const SqlDialect& dialect,
                     std::string_view providerKey = {});

// 'text' with apostrophes doubled and outer spaces removed; null gives ''.
std::string QuotStr(std::optional<std::string_view> value);
// As QuotStr, also without commas, CR LF pairs and lone LFs (a lone CR stays).
std::string QuotCleanStr(std::optional<std::string_view> value);

}  // namespace tovrak
