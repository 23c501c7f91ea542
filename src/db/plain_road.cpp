/*
 * Keeps one process-wide on/off flag in a relaxed atomic, which orders no other memory.
 */
#include "db/plain_road.h"

#include <atomic>

namespace tovrak {

namespace {
std::atomic<bool> plainRoad{false};
}  // namespace

void SetPlainRoad(bool on) { plainRoad.store(on, std::memory_order_relaxed); }

bool PlainRoad() { return plainRoad.load(std::memory_order_relaxed); }

}  // namespace tovrak
