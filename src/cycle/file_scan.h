// Which files of the incoming directory a pass handles: the kinds by name,
// empty and hidden files left out, files still growing dropped.
#pragma once

#include <string>

#include "base/grid.h"

namespace tovrak {

// Fills `list` (columns: name, size) with the files of `directory` in the
// order of the patterns "P*.txt" (PO and PT only), "Cust.txt",
// "StoreMenu.txt", "PC*.txt", "TC*.txt", "SE*.txt", each pattern's files by
// name without regard to case. Empty files, hidden files (a leading ".")
// and directories are left out. A missing directory leaves the list empty.
void ListDirDDfiles(const std::string& directory, Grid& list);

// Waits 3 seconds (only when the list holds a file) and drops every row
// whose file in `directory` has another size now than when it was listed.
void CheckFile(const std::string& directory, Grid& list);

}  // namespace tovrak
