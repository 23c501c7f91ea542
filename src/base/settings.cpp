#include "base/settings.h"

#include "base/text.h"

namespace tovrak {

int Settings::DBPortNumber() const {
  const int set = static_cast<int>(Val(DBPort));
  if (set > 0) return set;
  return DBProvider == "SQL" ? 1433 : 5432;
}

}  // namespace tovrak
