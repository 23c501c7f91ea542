// Which days' transfers into the sales summary are owed and which are done,
// kept in the headquarters database (table TovrakTransfer), so that every
// service working on that headquarters sees the same days: a day becomes
// owed at its POTime minute, whichever service sees the minute, and done
// in the transaction that writes its rows. Without the table the services
// keep the days in memory, each its own (the callers' business).
//
// A transfer also takes a lock of its day on the server, held until its
// transaction ends, so that two transfers of one day (two services, or one
// by hand) never overlap: the second waits, then replaces the first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "db/sql_dialect.h"

namespace tovrak {

class Connection;
class Headquarters;

inline constexpr char kTransferTable[] = "TovrakTransfer";

// This service as the table names it: the process's holder name, as its
// lease row and its sessions' mark name it (host, process id, a number).
std::string TransferHolder();

// Takes the lock of `day` ("YYYY/MM/DD") for the open transaction; waits
// while another transaction holds it. PostgreSQL: a transaction-level
// advisory lock in the two-number key space (the leases use the 64-bit
// one), so no lease key can meet it. SQL Server: an application lock owned
// by the transaction; a refused lock (time-out, deadlock, no transaction)
// is raised as an error. Leaves no session setting changed.
std::string TransferLockSql(const SqlDialect& dialect, const std::string& day);
// Records `day` as owed by `holder` unless the table has the day already
// (owed or done: a done day stays done).
std::string TransferOwedSql(const SqlDialect& dialect, const std::string& day,
                            const std::string& holder);
// The owed days, oldest first: one column "day", "YYYY/MM/DD".
std::string OwedTransfersSql(const SqlDialect& dialect);
// The day's row: columns "status" ("owed" or "done") and "holder"; no row
// when the day was never owed.
std::string TransferStatusSql(const SqlDialect& dialect, const std::string& day);
// Marks `day` done by `holder` with the rows and pieces written. With
// `addRow` a day the table lacks is added done; without it only a day the
// table has is changed (a transfer by hand of a day whose time has not
// come yet must not settle it in advance).
std::string TransferDoneSql(const SqlDialect& dialect, const std::string& day,
                            const std::string& holder, long rows, const std::string& pieces,
                            bool addRow);
// Notes the error of the last failed try on an owed day.
std::string TransferErrorSql(const SqlDialect& dialect, const std::string& day,
                             const std::string& holder, const std::string& error);

enum class BookAnswer {
  Recorded,     // the server has it
  NoTable,      // the database answers but has no TovrakTransfer
  Unreachable,  // the database does not answer
};

// Records `day` as owed on hq's connection (never throws).
BookAnswer OweTransfer(Headquarters& hq, const std::string& day);
// The owed days on the server, oldest first; nullopt when they cannot be
// read (no table, no connection). Never throws.
std::optional<std::vector<std::string>> OwedTransfers(Headquarters& hq);
// Best effort: notes `why` on the owed day's row.
void RecordTransferError(Headquarters& hq, const std::string& day, const ErrorInfo& why) noexcept;

}  // namespace tovrak
