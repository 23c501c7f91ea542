// Lines on standard output and error as the journal wants them when systemd
// connects the program's stream to it: a syslog priority first ("<3>" a
// failure, "<4>" a warning, "<6>" the rest, so that `journalctl -p err`
// finds the failures) and no time stamp (the journal keeps its own).
// Elsewhere (a terminal, a file, a pipe) a line is "time  text" as always.
#pragma once

#include <cstdio>
#include <string>

namespace tovrak {

inline constexpr int kPriorityError = 3;
inline constexpr int kPriorityWarning = 4;
inline constexpr int kPriorityInfo = 6;

// Whether `out` is the journal: JOURNAL_STREAM ("device:inode", set by
// systemd) names the file `out` writes to.
bool IsJournalStream(std::FILE* out);

// The priority of an activity entry: a failure (IsFailureLine) is an error;
// a warning is what needs a look without being a failure: the machine
// standing by for another, or taking the directory over from one.
int ActivityPriority(const std::string& type, const std::string& message);

// The priority of a status text: a start that failed and is tried again is
// a warning, any other failure an error, the rest information.
int StatusPriority(const std::string& caption);

// Writes one line "time  text" to `out`, or "<priority>text" when `out` is
// the journal, and flushes it. On the journal every line of a text of
// several lines has the priority (the journal makes each an entry).
void PrintLine(std::FILE* out, int priority, const std::string& time, const std::string& text);

// `text` on the journal: "<priority>" before each of its lines.
void PrintToJournal(std::FILE* out, int priority, const std::string& text);

}  // namespace tovrak
