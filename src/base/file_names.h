// File names from outside (the stores' uploads) are bytes: UTF-8 from a
// Linux client, CP950 from a Windows one. Every file operation uses the
// bytes as they are; wherever a name is shown, logged or stored in the
// database it goes through DisplayName, so that no log line and no row
// ever holds a raw control character or bytes that are not UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tovrak {

// Why the incoming listing refuses a name; kNone for a name it may take.
enum class NameFault {
  kNone,
  kControl,      // holds a control character (a line break forges log lines)
  kUndecodable,  // neither UTF-8 nor CP950
};
NameFault CheckName(std::string_view bytes);

// The name as UTF-8 text: the bytes themselves when they are UTF-8, else
// their CP950 reading; a name that is neither is shown as EscapedName.
// Control characters are written as \xNN.
std::string DisplayName(std::string_view bytes);

// The path with its last name as DisplayName shows it; the directory part
// (from the settings, already text) is kept.
std::string DisplayPath(std::string_view path);

// Printable ASCII as it is, every other byte (and "\") as \xNN: what a
// refused name looks like in its one log line.
std::string EscapedName(std::string_view bytes);

}  // namespace tovrak
