// Entries of the incoming directory that the receive pass refuses, held in
// memory for the program's life so that each refusal is written to the
// trace log once, not on every pass (every few seconds) for as long as the
// entry stays. A refused entry is never moved or deleted: it stays where it
// is for someone to look at.
#pragma once

#include <set>
#include <string>

#include "base/errors.h"

namespace tovrak {

class RefusedNames {
 public:
  // True the first time `name` is refused while it stays in the directory:
  // the caller then writes its one line.
  bool FirstRefusal(const std::string& name) { return reported_.insert(name).second; }

  // A file the pass must not take again (it was handled, but cannot be
  // moved out of the directory): the listing leaves it out from now on.
  void Hold(const std::string& name) { held_.insert(name); }
  bool Held(const std::string& name) const { return held_.count(name) != 0; }

  // Forgets every name not in `present` (the directory's entries now): an
  // entry that went away and comes back is looked at afresh.
  void KeepOnly(const std::set<std::string>& present) {
    std::erase_if(reported_, [&](const std::string& n) { return !present.count(n); });
    std::erase_if(held_, [&](const std::string& n) { return !present.count(n); });
  }

 private:
  std::set<std::string> reported_, held_;
};

// After a handled file could not be moved out of the incoming directory:
// when `moveError` says its name is too long for where it goes
// (ENAMETOOLONG), writes one trace line, holds the name in `refused` (when
// given) so that no later pass takes the file again, and returns true.
// Any other failure returns false and changes nothing.
bool RefuseUnmovable(RefusedNames* refused, const std::string& name, const ErrorInfo& moveError);

}  // namespace tovrak
