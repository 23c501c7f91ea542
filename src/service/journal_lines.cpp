/*
 * Tells whether a stream is the systemd journal, picks a syslog priority for activity entries and
 * status texts, and writes lines in either form. PrintLine is the entry point: it checks the
 * stream on every call, then either writes "time  text" or hands the text to PrintToJournal, which
 * splits it into prefixed lines.
 */
#include "service/journal_lines.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "base/activity_kinds.h"

namespace tovrak {

bool IsJournalStream(std::FILE* out) {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (!stream || !out) return false;
  unsigned long long dev = 0, ino = 0;
  // A JOURNAL_STREAM that is not two numbers joined by a colon counts as not the journal.
  if (std::sscanf(stream, "%llu:%llu", &dev, &ino) != 2) return false;
  struct stat st;
  if (::fstat(fileno(out), &st) != 0) return false;
  return st.st_dev == dev && st.st_ino == ino;
}

int ActivityPriority(const std::string& type, const std::string& message) {
  if (IsFailureLine(type, message)) return kPriorityError;
  // The lease of the incoming directory changed hands.
  if (type == "待命" || type == "接手") return kPriorityWarning;
  return kPriorityInfo;
}

int StatusPriority(const std::string& caption) {
  // The retry test comes before the failure test, so a failed start that is tried again is logged
  // as a warning, not an error.
  if (caption.find("重試") != std::string::npos) return kPriorityWarning;
  return IsFailureLine("", caption) ? kPriorityError : kPriorityInfo;
}

void PrintToJournal(std::FILE* out, int priority, const std::string& text) {
  // An error entry's body ends its lines with CR LF: one entry per line,
  // without the CR, and none for the empty end.
  std::string_view rest = text;
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
  // Tracing "a\r\nb\r\n": the trailing CR LF is stripped to give "a\r\nb", then the lines "a" and
  // "b" are written. An empty text still writes one bare "<p>" line.
  for (;;) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::fprintf(out, "<%d>%.*s\n", priority, static_cast<int>(line.size()), line.data());
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  std::fflush(out);
}

void PrintLine(std::FILE* out, int priority, const std::string& time, const std::string& text) {
  if (IsJournalStream(out)) return PrintToJournal(out, priority, text);
  std::fprintf(out, "%s  %s\n", time.c_str(), text.c_str());
  std::fflush(out);
}

}  // namespace tovrak
