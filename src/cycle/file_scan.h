// Which files of the incoming directory a pass handles: the kinds by name,
// empty and hidden files left out, files still growing dropped.
#pragma once

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/refused_names.h"
#include "base/ui_port.h"
#include "cycle/pass_status.h"

namespace tovrak {

// Fills `list` with the files of `directory` in the order of the patterns
// "P*.txt" (PO and PT only), "Cust.txt", "StoreMenu.txt", "PC*.txt",
// "TC*.txt", "SE*.txt", each pattern's files by name without regard to case.
// Empty files, hidden files (a leading ".") and directories are left out. A
// missing directory leaves the list empty.
//
// Entries named like one of the kinds that the pass must not take are
// refused and stay where they are: a symbolic link (it would bring in a
// file from elsewhere), a FIFO or other non-file (left out silently, as a
// directory), a name holding a control character, a name that is neither
// UTF-8 nor CP950. Each refusal writes one trace line (the name escaped
// where it must be); with `refused`, only the first time while the entry
// stays, and names `refused` holds are left out silently. Lets the
// window's events run (`ui`) after each file and each pattern.
void ListDirDDfiles(const std::string& directory, std::vector<ListedFile>& list, UiPort& ui,
                    RefusedNames* refused = nullptr);

// Lets the window's events run once and waits 3 seconds on `clock` (only
// when the list holds a file), then drops every entry whose file in
// `directory` has another size now than when it was listed.
void CheckFile(const std::string& directory, std::vector<ListedFile>& list, UiPort& ui,
               Clock& clock);

// The regular files directly in `dir` (no link, no directory) whose names
// a pass handles (FileKindOf is not kNone); 0 when it cannot be read.
int CountWaitingFiles(const std::string& dir);

}  // namespace tovrak
