/*
 * Sets up the headquarters' factory grid and gives checked access to its connection; Answers turns
 * any failure of the probe query into false.
 */
#include "db/headquarters.h"

#include "base/errors.h"

namespace tovrak {

Headquarters::Headquarters() {
  factories.Reset(2, 1);
  factories.SetFormatString("代號|工廠別");
}

Connection& Headquarters::Require() const {
  if (!conn_) throw NoObject();
  return *conn_;
}

bool Headquarters::Answers() const {
  if (!conn_) return false;
  try {
    conn_->Execute(kHeadquartersProbe);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace tovrak
