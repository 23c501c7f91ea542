#include "db/store_connections.h"

namespace tovrak {

namespace {

void CloseQuietly(Connection& conn) {
  try {
    conn.Close();
  } catch (...) {
  }
}

// Open, outside a transaction, and the server still answers: a store
// database restarted since the last file must be opened again.
bool Usable(Connection& conn) {
  try {
    if (conn.State() != adStateOpen || conn.InTransaction()) return false;
    conn.Execute(kStoreProbe);
    return true;
  } catch (...) {
    return false;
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
  if (checked_.count(connStr) && conn.State() == adStateOpen && !conn.InTransaction()) return &conn;
  if (Usable(conn)) {
    checked_.insert(connStr);
    return &conn;
  }
  CloseQuietly(conn);
  kept_.erase(it);
  checked_.erase(connStr);
  return nullptr;
}

Connection* StoreConnectionCache::Keep(const std::string& connStr,
                                       std::unique_ptr<Connection> conn) {
  auto& slot = kept_[connStr];
  if (slot) CloseQuietly(*slot);
  slot = std::move(conn);
  checked_.insert(connStr);  // just opened
  return slot.get();
}

}  // namespace tovrak
