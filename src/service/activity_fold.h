// Folding of repeated activity entries where a person reads them (the
// window's grid, the terminal): the same outcome for the same file every
// pass is one line with a count, so a new outcome stands out. The activity
// log itself, the trace log and xxAPLOG keep every entry.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "base/activity_log.h"

namespace tovrak {

// What an entry is about: "file:" and the file name (without its folder)
// when the message names one after "檔名"; otherwise the entry alone
// ("entry:" type and message), so "該檔案已轉過" repeats only itself.
std::string ActivitySubject(const ActivityEntry& entry);

// A service start or pause begins afresh: outcomes after it show again.
bool EndsFolding(const ActivityEntry& entry);

// " (重複 N 次,最後 HH:MM:SS)": N repetitions after the line shown at
// `shownTime`, the last at `lastTime` (with its date when on another day).
std::string RepeatSuffix(int repeats, const std::string& shownTime, const std::string& lastTime);

// The fold of the window's grid and the status page: an entry identical
// (type and message) to the line last kept for its subject, while that line
// is still shown, is a repetition counted on it; a start or pause begins
// afresh. The caller names its lines by ids of its own.
class RepeatFolding {
 public:
  struct Kept {
    long id = 0;
    std::string type, message, time;  // the line as it was kept
    int repeats = 0;                  // repetitions since
    std::string lastTime;             // of the last of them
  };
  // The kept line `entry` repeats (counted on it), or null: then `entry`
  // is kept under `id` (not 0) as its subject's line. `shown` tells whether a kept
  // line is still there to count on (empty: always).
  const Kept* Add(const ActivityEntry& entry, long id,
                  const std::function<bool(long id)>& shown = {});
  // Forgets the kept lines whose ids `gone` names.
  void Forget(const std::function<bool(long id)>& gone);
  size_t size() const { return kept_.size(); }

 private:
  std::map<std::string, Kept> kept_;  // by subject
};

// A line's message without a RepeatSuffix at its end: the entry's own.
std::string WithoutRepeatSuffix(const std::string& message);

// Seconds since the epoch of an entry's time "YYYY/MM/DD HH:MM:SS"; 0 when
// it is not one.
std::time_t EntrySeconds(const std::string& time);

// The activity log as lines "time  type  message" on a stream, folded: an
// entry identical (type and message) to the last line printed for its
// subject is counted, not printed. The count goes out as that line again
// with RepeatSuffix, timed at the last repetition, when
// - the subject's message changes (before the new line),
// - the repetition ended: none for `quiet`,
// - it goes on: `every` after the subject's last printed line, so a
//   failure retried every pass is in the journal at least that often,
// - the program ends (PrintAll).
class FoldingPrinter {
 public:
  explicit FoldingPrinter(std::FILE* out = stdout,
                          std::chrono::seconds quiet = std::chrono::minutes(10),
                          std::chrono::seconds every = std::chrono::minutes(30));

  // The activity log's listener; flushes the stream after each line.
  void Print(const ActivityEntry& entry);
  // Prints the counts that are due at `now` (an entry's time format).
  void PrintDue(const std::string& now);
  // Prints every count not printed yet.
  void PrintAll();
  // Whether some repetition is counted and not printed yet.
  bool Pending() const;

 private:
  struct Shown {
    std::string type, message;
    std::time_t printed = 0;  // when its last line went out
    int repeats = 0;          // since then
    std::string lastTime;     // of the last repetition
  };
  void Line(const std::string& time, const std::string& type, const std::string& message);
  void PrintRepeats(Shown& s, std::time_t now);

  std::FILE* out_;
  long quiet_, every_;
  std::map<std::string, Shown> shown_;
};

}  // namespace tovrak
