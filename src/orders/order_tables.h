// The order tables PO_H (headers) and PO_I (items). The headquarters
// database has them already; a store's database gets them the first time
// a store order is written there.
#pragma once

#include <string>
#include <vector>

namespace tovrak {

class Connection;

// Makes sure PO_H (PO_I) can be queried on `conn`: a probe, and when that
// fails, the table's creation in the dialect of `conn` (SQL Server unless
// "PG_SQL") followed by its indexes. True when the table was there or has
// just been created; false when its creation failed (then no index is
// tried). An existing table is never changed. Never throws, logs nothing;
// inside a transaction every statement runs in a savepoint.
bool CheckPO_H(Connection& conn);
bool CheckPO_I(Connection& conn);

// The statements those checks send, for the dialect asked for.
std::string CreatePO_HStatement(bool sqlServer);
std::string CreatePO_IStatement(bool sqlServer);
// The index statements, in the order they are created (the same text in both dialects).
std::vector<std::string> PO_HIndexStatements();
std::vector<std::string> PO_IIndexStatements();

}  // namespace tovrak
