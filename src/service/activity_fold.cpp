/*
 * Folds repeated activity entries by subject. ActivitySubject keys each entry by the file it
 * names, or by the entry itself. RepeatFolding keeps one line per subject for a caller that names
 * its lines by ids. FoldingPrinter prints to a stream, counting repeats and printing the count
 * later with RepeatSuffix. A START or ShutDown entry clears the map of either class.
 * FoldingPrinter measures all its intervals from entry times through EntrySeconds, so PrintDue
 * needs a time in the entry format.
 */
#include "service/activity_fold.h"

#include <cstdio>
#include <string_view>

#include "base/datetime.h"
#include "service/journal_lines.h"

namespace tovrak {

std::string ActivitySubject(const ActivityEntry& e) {
  // The price-change and category texts have no colon after "檔名".
  for (const std::string_view mark : {"檔名:", "檔名"}) {
    // rfind finds the last mark, and "檔名:" is tried first; for example "...檔名:/a/b.txt" gives
    // "file:b.txt".
    const size_t at = e.message.rfind(mark);
    if (at == std::string::npos) continue;
    std::string file = e.message.substr(at + mark.size());
    if (const size_t sep = file.find_last_of("/\\"); sep != std::string::npos)
      file.erase(0, sep + 1);
    // An empty name after the mark falls through to the next mark, and then to the whole entry.
    if (!file.empty()) return "file:" + file;
  }
  return "entry:" + e.type + "\t" + e.message;
}

bool EndsFolding(const ActivityEntry& e) { return e.type == "START" || e.type == "ShutDown"; }

const RepeatFolding::Kept* RepeatFolding::Add(const ActivityEntry& e, long id,
                                              const std::function<bool(long)>& shown) {
  if (EndsFolding(e)) kept_.clear();
  Kept& k = kept_[ActivitySubject(e)];
  // A kept line with id 0 is a slot just created by operator[], so it is never counted on; an
  // empty `shown` counts on any kept line.
  if (k.id != 0 && k.type == e.type && k.message == e.message && (!shown || shown(k.id))) {
    ++k.repeats;
    k.lastTime = e.time;
    return &k;
  }
  // A different outcome replaces the subject's line; returning null tells the caller to show the
  // entry under `id`.
  k = Kept{id, e.type, e.message, e.time, 0, {}};
  return nullptr;
}

void RepeatFolding::Forget(const std::function<bool(long)>& gone) {
  std::erase_if(kept_, [&gone](const auto& k) { return gone(k.second.id); });
}

std::string RepeatSuffix(int repeats, const std::string& shownTime, const std::string& lastTime) {
  // The time alone on the day of the line; the date too on another day.
  const bool sameDay = shownTime.size() >= 10 && lastTime.compare(0, 10, shownTime, 0, 10) == 0;
  // When the first 10 characters (the date) match, the date and the space after it are dropped,
  // leaving only the time.
  const std::string last = sameDay && lastTime.size() > 11 ? lastTime.substr(11) : lastTime;
  return " (重複 " + std::to_string(repeats) + " 次,最後 " + last + ")";
}

std::string WithoutRepeatSuffix(const std::string& message) {
  const size_t at = message.rfind(" (重複 ");
  if (at == std::string::npos || !message.ends_with(")")) return message;
  return message.substr(0, at);
}

std::time_t EntrySeconds(const std::string& time) {
  DateTime d;
  if (std::sscanf(time.c_str(), "%d/%d/%d %d:%d:%d", &d.year, &d.month, &d.day, &d.hour, &d.minute,
                  &d.second) != 6 ||
      !d.IsValid())
    return 0;
  return d.ToTimeT();
}

FoldingPrinter::FoldingPrinter(std::FILE* out, std::chrono::seconds quiet,
                               std::chrono::seconds every)
    : out_(out), quiet_(quiet.count()), every_(every.count()) {}

void FoldingPrinter::Line(const std::string& time, const std::string& type,
                          const std::string& message) {
  PrintLine(out_, ActivityPriority(type, message), time, type + "  " + message);
}

void FoldingPrinter::PrintRepeats(Shown& s, std::time_t now) {
  if (s.repeats == 0) return;
  // Passing lastTime as both times gives the time alone in the suffix.
  Line(s.lastTime, s.type, s.message + RepeatSuffix(s.repeats, s.lastTime, s.lastTime));
  s.repeats = 0;
  s.printed = now;
}

void FoldingPrinter::Print(const ActivityEntry& e) {
  // A malformed time gives 0 here.
  const std::time_t now = EntrySeconds(e.time);
  if (EndsFolding(e)) {
    PrintAll();
    shown_.clear();
  }
  Shown& s = shown_[ActivitySubject(e)];
  if (s.printed != 0 && s.type == e.type && s.message == e.message) {
    ++s.repeats;
    s.lastTime = e.time;
    // For example, with every_ 1800 and a line printed 1805 seconds before this repetition, the
    // count goes out now.
    if (now - s.printed >= every_) PrintRepeats(s, now);
  } else {
    PrintRepeats(s, now);
    Line(e.time, e.type, e.message);
    s = Shown{e.type, e.message, now, 0, {}};
  }
  PrintDue(e.time);
}

void FoldingPrinter::PrintDue(const std::string& time) {
  const std::time_t now = EntrySeconds(time);
  for (auto it = shown_.begin(); it != shown_.end();) {
    Shown& s = it->second;
    // quiet_ counts from the last repetition, every_ from the last printed line.
    if (s.repeats > 0 && (now - EntrySeconds(s.lastTime) >= quiet_ || now - s.printed >= every_))
      PrintRepeats(s, now);
    // Quiet long enough: the next such line shows in full again.
    if (s.repeats == 0 && now - s.printed >= every_)
      it = shown_.erase(it);
    else
      ++it;
  }
}

void FoldingPrinter::PrintAll() {
  // Each subject uses its own last repetition as `now`, so its printed time becomes that moment.
  for (auto& [subject, s] : shown_) PrintRepeats(s, EntrySeconds(s.lastTime));
}

bool FoldingPrinter::Pending() const {
  for (const auto& [subject, s] : shown_)
    if (s.repeats > 0) return true;
  return false;
}

}  // namespace tovrak
