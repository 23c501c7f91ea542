// Run-time errors as values: the number and description that the error log
// records. Routines that fail throw tovrak::Error inside themselves and turn
// it into an ErrorInfo in their one handler; nothing escapes a routine that
// the caller does not expect to fail.
#pragma once

#include <stdexcept>
#include <string>

namespace tovrak {

struct ErrorInfo {
  long number = 0;          // server code, errno or our own number
  std::string description;  // UTF-8, shown and logged as it is
};

class Error : public std::runtime_error {
 public:
  Error(long number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  long number() const { return number_; }
  ErrorInfo info() const { return {number_, what()}; }

 private:
  long number_;
};

// The error being handled; call only inside a catch block.
// tovrak::Error keeps its number, other exceptions get number 1.
ErrorInfo CurrentError();

// An error from errno (number = errno, description = strerror).
ErrorInfo ErrnoError(int err);

}  // namespace tovrak
