// Store databases kept open for the rest of one receive pass. Without it
// every order file opens and closes its store's database; a pass over many
// orders of few stores then spends most of its time logging in.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "db/connection.h"

namespace tovrak {

// One per pass, made by the pass and handed down in its PassContext:
// ImportOrder keeps each store connection it opened here and lends it to
// the later files of the same database instead of opening it again. A
// connection is lent only while it holds no open transaction, and is asked
// whether it still answers the first time it is lent and again after an
// import on it failed (Recheck); one that does not answer is closed and the
// file opens the database as if for the first time (with the same message
// when that fails). Failed opens are not kept. The destructor closes every
// kept connection. A store database found to be the headquarters database
// itself is remembered without a connection.
// The query that tells whether a kept store connection still answers.
inline constexpr char kStoreProbe[] = "SELECT 1";

class StoreConnectionCache {
 public:
  StoreConnectionCache() = default;
  ~StoreConnectionCache();
  StoreConnectionCache(const StoreConnectionCache&) = delete;
  StoreConnectionCache& operator=(const StoreConnectionCache&) = delete;

  // The kept connection for `connStr` when it is still usable, else null.
  Connection* Find(const std::string& connStr);
  // Keeps `conn` (open) under `connStr`; returns it, still owned here.
  Connection* Keep(const std::string& connStr, std::unique_ptr<Connection> conn);
  // The next Find for `connStr` asks the server first (an import failed on it).
  void Recheck(const std::string& connStr) { checked_.erase(connStr); }

  // Remembers that `connStr` reaches the headquarters database.
  void KeepHeadquarters(const std::string& connStr) { headquarters_.insert(connStr); }
  bool IsHeadquarters(const std::string& connStr) const {
    return headquarters_.count(connStr) != 0;
  }

 private:
  std::map<std::string, std::unique_ptr<Connection>> kept_;
  std::set<std::string> headquarters_;
  std::set<std::string> checked_;  // kept connections known to answer
};

}  // namespace tovrak
