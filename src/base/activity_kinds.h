// What an activity entry is, read from its type and message: a failure
// (painted red, a priority of its own in the journal, marked on the status
// page) or a routine line that every pass says again.
#pragma once

#include <string>

namespace tovrak {

// A file that failed, a connection that failed, a setting missing, a
// transfer that could not be done.
bool IsFailureLine(const std::string& type, const std::string& message);
// What every pass says again about files left in the incoming directory:
// the customer file already converted, a price-change or category file
// copied to the download area again.
bool IsRoutineLine(const std::string& type, const std::string& message);

}  // namespace tovrak
