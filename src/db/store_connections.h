// Store databases kept open for the rest of a receive pass, or from pass to
// pass. Without it every order file opens and closes its store's database;
// a pass over many orders of few stores then spends most of its time
// logging in.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "db/connection.h"

namespace tovrak {

// One per pass, made by the pass, or one for the service's life (kept in
// its state), handed down in the PassContext: ImportOrder keeps each store
// connection it opened here and lends it to the later files of the same
// database instead of opening it again, without asking the server first.
// A lent connection found lost at its first statement is opened anew by
// ImportOrder and the file tried again; after an import on a connection
// failed for any reason, ImportOrder has it forgotten (Forget), so that the
// next file opens the database and checks its tables as for a first file
// (with the same message when that fails). Failed opens are not kept. The
// destructor closes every kept connection. A store database found to be the
// headquarters database itself is remembered without a connection.
class StoreConnectionCache {
 public:
  StoreConnectionCache() = default;
  ~StoreConnectionCache();
  StoreConnectionCache(const StoreConnectionCache&) = delete;
  StoreConnectionCache& operator=(const StoreConnectionCache&) = delete;

  // The kept connection for `connStr` when it is open and outside a
  // transaction, else null (then it is closed and forgotten).
  Connection* Find(const std::string& connStr);
  // Keeps `conn` (open) under `connStr`; returns it, still owned here.
  Connection* Keep(const std::string& connStr, std::unique_ptr<Connection> conn);
  // Closes the connection kept under `connStr` (an import failed on it).
  void Forget(const std::string& connStr);

  // Remembers that `connStr` reaches the headquarters database.
  void KeepHeadquarters(const std::string& connStr) { headquarters_.insert(connStr); }
  bool IsHeadquarters(const std::string& connStr) const {
    return headquarters_.count(connStr) != 0;
  }

 private:
  std::map<std::string, std::unique_ptr<Connection>> kept_;
  std::set<std::string> headquarters_;
};

}  // namespace tovrak
