// Conversion between the program's UTF-8 text and the CP950 (Big5) bytes
// of every file it reads or writes. The user-defined characters (造字) of
// 8140-8DFE, 8E40-A0FE, C6A1-C8FE and FA40-FEFE go to and from the Private
// Use Area U+E000-U+F848 as the Windows code page does, so such a name
// comes back as the same bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrak {

// UTF-8 to CP950. A character that CP950 lacks becomes "?", as the Windows
// conversion does; invalid UTF-8 bytes become "?" too.
std::string ToCp950(std::string_view utf8);

// CP950 to UTF-8, strictly: nullopt when any byte sequence is not CP950.
std::optional<std::string> FromCp950(std::string_view bytes);

}  // namespace tovrak
