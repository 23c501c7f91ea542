// The lines of a table text file, read ahead on a thread of its own: while
// the caller sends the rows of one block of lines to the database, the
// next blocks are read, decoded from CP950 and their literals checked.
// Only the reading thread touches the file, and only the caller's thread
// takes the lines, so the connection and the window's events stay on the
// caller's thread. A block taken goes back to the reading thread to be
// freed there, so the two threads never share the memory allocator's work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "format/literal.h"
#include "format/table_reader.h"

namespace tovrak {

class ReadAheadLines {
 public:
  struct Line {
    long number = 0;                  // 1-based
    std::optional<std::string> text;  // nullopt when the bytes are not CP950 text
    bool headerBytes = false;         // the bytes begin with "TABLECSV", CP950 or not
    // DataLineLiterals(*text): the literals and the number of values; empty
    // and 0 without text.
    std::vector<Literal> literals;
    size_t valueCount = 0;
  };

  // Lines handed over at a time, and blocks read ahead at most: the reader
  // stays about one batch of SectionRows ahead, in bounded memory.
  static constexpr size_t kBlockLines = 256;
  static constexpr size_t kBlocksAhead = 16;

  // Opens `path` as TableReader does and, when it opened (ok()), starts
  // reading it.
  explicit ReadAheadLines(const std::string& path);
  // Stops the reading thread, whatever it was doing, and closes the file.
  ~ReadAheadLines();
  ReadAheadLines(const ReadAheadLines&) = delete;
  ReadAheadLines& operator=(const ReadAheadLines&) = delete;

  bool ok() const { return ok_; }
  const ErrorInfo& error() const { return error_; }

  // The next line, in file order; nullptr at the end of the file. Valid
  // until the next call; the caller copies what it keeps.
  // Throws what stopped the reading early (not a line that is not CP950
  // text: that is a line with no text).
  Line* Next();
  // The next line, which must be there: PastEndOfFile() (Error 62) at the
  // end of the file.
  Line& Need();
  // The number of the line last taken.
  long lineNo() const { return lineNo_; }
  // The error of the line last taken when it is not CP950 text.
  Error NotCp950() const { return NotCp950Error(lineNo_); }

 private:
  void Read();  // the reading thread
  // Reads one line into `block`; false at the end of the file.
  bool ReadLine(std::vector<Line>& block);
  bool Publish(std::vector<Line> block);

  TableReader in_;  // the reading thread's alone once it runs
  bool ok_;
  ErrorInfo error_;
  bool plain_;  // the plain road: no thread, each line read when taken

  std::mutex mutex_;
  std::condition_variable filled_, drained_;
  std::deque<std::vector<Line>> blocks_;  // read, not taken yet
  std::vector<std::vector<Line>> spent_;  // taken, to be freed by the reader
  bool done_ = false;                     // the reader has ended
  bool stop_ = false;                     // the taker has gone
  std::exception_ptr failure_;            // what ended the reading early

  std::vector<Line> current_;  // the block being taken (caller's thread)
  size_t next_ = 0;
  long lineNo_ = 0;
  std::thread reader_;
};

}  // namespace tovrak
