// Statement texts that differ by server kind rather than by dialect: the
// savepoint commands and the multi-row INSERT of a bulk load through ODBC.
// Kept in one place so that the statements a SQL Server receives can be
// checked as text where no SQL Server runs.
#pragma once

#include <string>
#include <vector>

#include "db/connection.h"

namespace tovrak {

// "SAVE TRANSACTION name" on SQL Server, "SAVEPOINT name" elsewhere.
std::string SavepointText(bool sqlServer, const std::string& name);
// "ROLLBACK TRANSACTION name" on SQL Server, "ROLLBACK TO SAVEPOINT name" elsewhere.
std::string RollbackToSavepointText(bool sqlServer, const std::string& name);

// "INSERT INTO table (a,b) VALUES " followed by the rows [from, to) of
// `rows`, each "(...)", separated by ","; texts quoted N'...' on SQL Server
// (kept as Unicode), '...' elsewhere, NULL for a missing value.
std::string BulkInsertText(bool sqlServer, const std::string& table,
                           const std::vector<std::string>& columns,
                           const std::vector<BulkRow>& rows, size_t from, size_t to);

}  // namespace tovrak
