// Small text routines the program's old language had built in.
#pragma once

#include <string>
#include <string_view>

namespace tovrak {

// The leading number of a text, as the old Val did: blanks skipped, an
// optional sign, digits with one optional decimal point; 0 when none.
double Val(std::string_view text);

// A number as text the way it is shown: 10 -> "10", 7.5 -> "7.5".
std::string NumberText(double value);

// ASCII letters upper-cased; everything else (Chinese included) unchanged.
std::string UCase(std::string_view text);

// Leading and trailing spaces removed (only spaces, as Trim did).
std::string Trim(std::string_view text);

// Equal without regard to ASCII case.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The first `count` characters (UTF-8 code points) of `text`.
std::string LeftChars(std::string_view text, size_t count);

// Number of characters (UTF-8 code points) of `text`.
size_t CharCount(std::string_view text);

// A plain SQL identifier: a letter or "_", then letters, digits and "_".
// Table and column names from outside must be of this form.
bool IsPlainIdentifier(std::string_view name);
// A table name as a file's section header gives it: a plain identifier,
// possibly followed by spaces, which name the same table in a statement.
bool IsPlainTableName(std::string_view name);

}  // namespace tovrak
