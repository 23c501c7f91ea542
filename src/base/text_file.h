// CP950 text files with CR LF line ends: the line reader shared by every
// importer, and the appending writer of the logs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/file_system.h"

namespace tovrak {

// Reads a file line by line. A line ends at LF; a CR before it is dropped
// (so CR LF and LF both end a line). The reader owns its file handle and
// closes it when destroyed; it opens the file through the file system seam
// as a file from outside: a symbolic link, a FIFO or a directory does not
// open (ok() is false), and the open never waits. One thread at a time may
// use a reader (any thread, but not two at once).
class TextFileReader {
 public:
  struct Line {
    long number = 0;                  // 1-based
    std::optional<std::string> text;  // UTF-8; nullopt when the bytes are not CP950
  };

  // Opens `path`; check ok() (error() says why not).
  explicit TextFileReader(const std::string& path);
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  bool ok() const { return file_ != nullptr; }
  const ErrorInfo& error() const { return error_; }

  // Next line into `line`; false at the end of the file.
  bool Next(Line& line);
  // The bytes of the line last read, without its line end, whether or not
  // they are CP950 text; valid until the next read.
  const std::string& raw() const { return raw_; }

 private:
  InputFile file_;
  ErrorInfo error_;
  long number_ = 0;
  std::string raw_;
};

// Appends `utf8` converted to CP950 to `path`, creating the file when it is
// missing (not its directory). One write; the caller adds the "\r\n" it wants.
// Returns false with `err` filled when the file cannot be opened or written.
bool AppendCp950(const std::string& path, std::string_view utf8, ErrorInfo* err = nullptr);

// Writes `utf8` as CP950 to `path`, replacing it whole (temporary file in the
// same directory, then rename), so that no reader ever sees half a file.
bool WriteFileCp950(const std::string& path, std::string_view utf8, ErrorInfo* err = nullptr);

}  // namespace tovrak
