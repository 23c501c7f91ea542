// INI profile files, with the rules of the Windows profile routines that the
// settings rely on: section and key names without regard to case, a missing
// file, section or key reads as empty, and a write creates what is missing
// and leaves every other line of the file as it was. The file is CP950 with
// CR LF line ends; values are UTF-8 inside the program.
#pragma once

#include <string>

namespace tovrak {

// The value of `key` in `section` of `file`, or empty text when any of them
// is missing or the value is empty. A value longer than 127 bytes of CP950 is
// cut there (a double-byte character split by the cut is dropped whole).
// Spaces around the value and one pair of enclosing quotes are removed.
// Never fails: an unreadable file or a value that is not CP950 reads as empty.
std::string ReadINI(const std::string& file, const std::string& section, const std::string& key);

// Sets `key` in `section` of `file` to `value`, creating the file, the section
// or the key as needed. A file that exists but cannot be read whole is never
// written: it is left as it was, with an error entry "WriteINI". A link is
// written through to its file, which keeps its permissions, as a file
// replaced keeps its mode (and its owner and group where the process may
// set them); a new file is made 0600 (less the umask). Otherwise the
// outcome is not reported: a file that cannot be written (its directory
// missing, say) is left as it was.
void WriteINI(const std::string& file, const std::string& section, const std::string& key,
              const std::string& value);

}  // namespace tovrak
