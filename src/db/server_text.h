// Statement texts that differ by server kind rather than by dialect: the
// savepoint commands, names quoted as identifiers, and the multi-row INSERT
// of a bulk load through ODBC.
// Kept in one place so that the statements a SQL Server receives can be
// checked as text where no SQL Server runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace tovrak {

// "SAVE TRANSACTION name" on SQL Server, "SAVEPOINT name" elsewhere.
std::string SavepointText(bool sqlServer, const std::string& name);
// "ROLLBACK TRANSACTION name" on SQL Server, "ROLLBACK TO SAVEPOINT name" elsewhere.
std::string RollbackToSavepointText(bool sqlServer, const std::string& name);

// A plain name (IsPlainTableName: trailing spaces are dropped) as a quoted
// identifier, so that a name that is also a keyword (order, desc, user)
// still names its table or column: [name] on SQL Server, whose default
// collations match names without regard to case either way; "name" in
// lower case elsewhere (PostgreSQL), which is exactly the name an unquoted
// one is folded to, so every name found before is found the same.
std::string QuoteName(bool sqlServer, std::string_view name);
// A comma-separated list of plain names, each quoted by QuoteName.
std::string QuoteNameList(bool sqlServer, std::string_view names);
// `names` (plain names), each quoted by QuoteName, separated by ",".
std::string QuoteNameList(bool sqlServer, const std::vector<std::string>& names);

// "INSERT INTO table (a,b) VALUES " followed by the rows [from, to) of
// `rows`, each "(...)", separated by ","; the names quoted by QuoteName,
// texts quoted N'...' on SQL Server
// (kept as Unicode), '...' elsewhere, NULL for a missing value.
std::string BulkInsertText(bool sqlServer, const std::string& table,
                           const std::vector<std::string>& columns,
                           const std::vector<BulkRow>& rows, size_t from, size_t to);

}  // namespace tovrak
