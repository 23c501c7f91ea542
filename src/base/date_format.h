// Date patterns, the display form of dates, and the date parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/datetime.h"

namespace tovrak {

// Formats `value` with a pattern read left to right, letters without regard
// to case: YYYY, YY, MM (minutes right after an hour token, with nothing or
// only ":" between), DD, HH, SS; every other character is copied.
std::string FormatDate(const DateTime& value, std::string_view pattern);

// "YYYY/MM/DD HH:MM:SS": the general date-time form of this platform.
std::string GeneralDateTime(const DateTime& value);

// A date or date-time text as the program and the databases write them:
// "YYYY/MM/DD", "YYYY-MM-DD", one- or two-digit month and day, optionally
// followed by " HH:MM" or " HH:MM:SS" (or "T" instead of the blank),
// fractions of a second and a "+hh", "+hh:mm" or "Z" zone (ignored).
// nullopt for anything else, including impossible dates.
std::optional<DateTime> ParseDate(std::string_view text);

// The display form of a date by GlobalSettings.Calendar (six named forms,
// else a FormatDate pattern); the time of day is dropped.
std::string DBDateDisp(const DateTime& value);
// The same for a value that may be null (nullopt), empty or any text: no
// date gives empty text.
std::string DBDateDisp(std::optional<std::string_view> value);

// "240131" -> "24/01/31", "20240131" -> "2024/01/31" with GlobalSettings.DateSep;
// a value holding the separator is returned unchanged; other lengths,
// empty and null give empty text.
std::string dateAddSep(std::optional<std::string_view> value);

}  // namespace tovrak
