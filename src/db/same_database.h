// Whether two connections reach one and the same database: a store whose
// CompNo names the headquarters database must have the order's rows written
// once, or its own delete waits for the headquarters' open transaction.
#pragma once

namespace tovrak {

class Connection;

// What a SQL Server session is asked for its server and database.
inline constexpr char kSqlServerIdentityQuery[] = "SELECT @@SERVERNAME, DB_NAME()";

// True when `a` and `b` (both open, outside a transaction) are sessions of
// the same database on the same server, as the server names them:
// PostgreSQL's cluster (its system identifier, else its address and port)
// and current_database(), compared exactly, as PostgreSQL compares names;
// SQL Server's @@SERVERNAME and DB_NAME(), compared without regard to case,
// as its usual collations do. False when either connection cannot tell.
bool SameDatabase(Connection& a, Connection& b);

}  // namespace tovrak
