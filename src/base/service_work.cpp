/*
 * Counts live ServiceWork marks in one global, so UnderWay is true while any of them nest.
 */
#include "base/service_work.h"

namespace tovrak {

namespace {
int gDepth = 0;
}  // namespace

ServiceWork::ServiceWork() { ++gDepth; }
ServiceWork::~ServiceWork() { --gDepth; }
bool ServiceWork::UnderWay() { return gDepth > 0; }

}  // namespace tovrak
