// The table text format the stores send tables in: "TABLECSV_<table>"
// section headers, a field-definition line, data lines of SQL literals, and
// "FILEDATE_<date>" lines. These are the pieces every importer shares; each
// importer keeps its own reading loop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovrak {

// First 8 characters "TABLECSV", case-sensitive.
bool IsSectionHeader(std::string_view line);
// First 8 characters "FILEDATE", case-sensitive.
bool IsFileDateLine(std::string_view line);
// The rest of a header or file-date line from its 10th character on
// (the 9th is the separator); empty when the line is shorter.
std::string TextAfterSeparator(std::string_view line);

// The value rule: an empty piece becomes NULL; a piece starting with "#"
// has every "#" turned into an apostrophe; anything else stays as it is.
std::string ConvertPiece(std::string_view piece);
// A line split at every comma (no quoting protects one).
std::vector<std::string> SplitCommas(std::string_view line);
// A data line split at every comma, each piece converted.
std::vector<std::string> DataLineValues(std::string_view line);

// "INSERT INTO T ( a,b,c )  Values ( 1,'x',NULL ) "
std::string RowStatement(std::string_view table, std::string_view columnList,
                         const std::vector<std::string>& values);

}  // namespace tovrak
