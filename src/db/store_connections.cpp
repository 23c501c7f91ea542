/*
 * Owns store connections keyed by connection string. Find hands out only a connection that is open
 * and outside a transaction, and drops any other. Keep replaces whatever a slot held, and the
 * destructor closes the rest.
 */
#include "db/store_connections.h"

namespace tovrak {

namespace {

void CloseQuietly(Connection& conn) {
  try {
    conn.Close();
  } catch (...) {
  }
}

}  // namespace

StoreConnectionCache::~StoreConnectionCache() {
  for (auto& [connStr, conn] : kept_) CloseQuietly(*conn);
}

Connection* StoreConnectionCache::Find(const std::string& connStr) {
  const auto it = kept_.find(connStr);
  if (it == kept_.end()) return nullptr;
  Connection& conn = *it->second;
  // A connection left in a transaction or no longer open is closed and erased here, so the caller
  // opens a fresh one.
  if (conn.State() == adStateOpen && !conn.InTransaction()) return &conn;
  CloseQuietly(conn);
  kept_.erase(it);
  return nullptr;
}

void StoreConnectionCache::Forget(const std::string& connStr) {
  const auto it = kept_.find(connStr);
  if (it == kept_.end()) return;
  CloseQuietly(*it->second);
  kept_.erase(it);
}

Connection* StoreConnectionCache::Keep(const std::string& connStr,
                                       std::unique_ptr<Connection> conn) {
  auto& slot = kept_[connStr];
  if (slot) CloseQuietly(*slot);
  slot = std::move(conn);
  return slot.get();
}

}  // namespace tovrak
