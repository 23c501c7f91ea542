// The line reader of the table text format: CP950 lines numbered from 1.
// A line that is not CP950 text is an error of that line, never a line
// with characters replaced.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/text_file.h"

namespace tovrak {

// The error number of a line that is not CP950 text.
inline constexpr long kNotCp950 = 8020;
// The error of line `lineNo` when it is not CP950 text.
Error NotCp950Error(long lineNo);

// Reads a file line by line (TextFileReader: a line ends at LF, a CR
// before it is dropped); owns the file while it lives.
class TableReader {
 public:
  explicit TableReader(const std::string& path) : file_(path) {}

  bool ok() const { return file_.ok(); }
  const ErrorInfo& error() const { return file_.error(); }

  // The next line into `text`; false at the end of the file. Throws Error
  // when the line is not CP950 text (lineNo() is then that line's number).
  bool Next(std::string& text);
  // The next line, which must be there: throws PastEndOfFile() (Error 62)
  // at the end of the file.
  std::string Need();

  // The same for a reader that can pass over a line that is not CP950
  // text: `text` is then nullopt, and the line's error is NotCp950() and
  // its beginning StartsWith() until the next read.
  bool NextLine(std::optional<std::string>& text);
  std::optional<std::string> NeedLine();
  // The error of the line last read when it is not CP950 text.
  Error NotCp950() const;
  // True when the bytes of the line last read begin with `ascii`, whether
  // or not the line is CP950 text.
  bool StartsWith(std::string_view ascii) const;

  // Lines read so far: the number of the line last read.
  long lineNo() const { return lineNo_; }

 private:
  TextFileReader file_;
  long lineNo_ = 0;
};

}  // namespace tovrak
