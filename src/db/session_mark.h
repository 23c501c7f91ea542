// The mark of this process's database sessions. Every connection the
// program opens (headquarters, each store's, the lease's beat, the board)
// names the process on the server: application_name on PostgreSQL,
// program_name (the ODBC attribute APP) on SQL Server. A standby that takes
// the lease over from a silent holder finds every session of that holder by
// its mark and ends them all, so that a frozen process keeps no transaction
// open in any database.
#pragma once

#include <string>

namespace tovrak {

// A new name of a lease holder: host (at most 24 characters, letters,
// digits, '.', '-', '_' only), process id and a random number. The mark
// built from it stays within PostgreSQL's 63 characters of application_name.
std::string NewLeaseHolderName();

// The mark of the sessions of `holder`: "Tovrak " and the holder's name.
std::string SessionMark(const std::string& holder);

// The holder name of this process: one for its life (a row naming it
// belongs to this very process), unless a HolderNameOverride is alive.
std::string CurrentHolderName();

// Tests only: while one lives, CurrentHolderName() answers `holder`, so
// that one test process can stand for two services (each opens its
// connections, and makes its lease, under a name of its own). Not nested
// across threads: make and end it while no other thread opens a connection.
class HolderNameOverride {
 public:
  explicit HolderNameOverride(std::string holder);
  ~HolderNameOverride();
  HolderNameOverride(const HolderNameOverride&) = delete;
  HolderNameOverride& operator=(const HolderNameOverride&) = delete;

 private:
  std::string saved_;
};

}  // namespace tovrak
