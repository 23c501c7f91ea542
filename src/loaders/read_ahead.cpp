/*
 * Reads a table text file a line at a time into Line records, either on a reader thread or, on the
 * plain road, on the caller's thread when a line is asked for. The reader fills blocks of
 * kBlockLines and Publish waits while kBlocksAhead blocks are queued. Next takes queued blocks and
 * moves each block it has finished with into spent_, which Publish swaps out so the reader frees
 * it. The destructor sets stop_ so a waiting Publish returns false, then joins the thread.
 */
#include "loaders/read_ahead.h"

#include <utility>

#include "db/plain_road.h"

namespace tovrak {

ReadAheadLines::ReadAheadLines(const std::string& path)
    : in_(path), ok_(in_.ok()), error_(in_.error()), plain_(PlainRoad()) {
  // No thread starts when the file did not open or on the plain road; Next then reads lines itself
  // or returns nullptr.
  if (ok_ && !plain_) reader_ = std::thread([this] { Read(); });
}

ReadAheadLines::~ReadAheadLines() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so a Publish waiting on drained_ cannot miss it.
    stop_ = true;
  }
  drained_.notify_all();
  if (reader_.joinable()) reader_.join();
}

bool ReadAheadLines::ReadLine(std::vector<Line>& block) {
  std::optional<std::string> text;
  if (!in_.NextLine(text)) return false;
  Line& line = block.emplace_back();
  line.number = in_.lineNo();
  line.headerBytes = in_.StartsWith("TABLECSV");
  // Every line with text, a header too: which lines are data is the
  // caller's to decide.
  if (text) line.valueCount = DataLineLiterals(*text, line.literals);
  line.text = std::move(text);
  return true;
}

void ReadAheadLines::Read() {
  try {
    std::vector<Line> block;
    block.reserve(kBlockLines);
    while (ReadLine(block)) {
      if (block.size() == kBlockLines) {
        // std::exchange leaves block empty, so its capacity is reserved again for the next block.
        if (!Publish(std::exchange(block, {}))) return;
        block.reserve(kBlockLines);
      }
    }
    if (!block.empty() && !Publish(std::move(block))) return;
  } catch (...) {
    std::lock_guard lock(mutex_);
    failure_ = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  filled_.notify_one();
}

bool ReadAheadLines::Publish(std::vector<Line> block) {
  // Declared before the lock, so the swapped-out blocks are freed after the mutex is released.
  std::vector<std::vector<Line>> spent;  // freed here, on the reading thread
  std::unique_lock lock(mutex_);
  drained_.wait(lock, [this] { return stop_ || blocks_.size() < kBlocksAhead; });
  if (stop_) return false;
  blocks_.push_back(std::move(block));
  spent.swap(spent_);
  lock.unlock();
  filled_.notify_one();
  return true;
}

ReadAheadLines::Line* ReadAheadLines::Next() {
  if (next_ == current_.size()) {
    if (!ok_) return nullptr;
    if (plain_) {
      // Read here, one line at a time, when it is asked for.
      current_.clear();
      next_ = 0;
      if (!ReadLine(current_)) return nullptr;
      lineNo_ = current_.front().number;
      next_ = 1;
      return &current_.front();
    }
    std::unique_lock lock(mutex_);
    filled_.wait(lock, [this] { return !blocks_.empty() || done_; });
    // Woken with no blocks left means the reader has ended: at the end of the file, or with a
    // stored failure.
    if (blocks_.empty()) {
      if (failure_) std::rethrow_exception(failure_);
      return nullptr;
    }
    if (!current_.empty()) spent_.push_back(std::move(current_));
    current_ = std::move(blocks_.front());
    blocks_.pop_front();
    lock.unlock();
    drained_.notify_one();
    next_ = 0;
  }
  Line* line = &current_[next_++];
  lineNo_ = line->number;
  return line;
}

ReadAheadLines::Line& ReadAheadLines::Need() {
  Line* line = Next();
  if (!line) throw PastEndOfFile();
  return *line;
}

}  // namespace tovrak
