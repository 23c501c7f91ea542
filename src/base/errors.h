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

// The errors this program raises itself, by what they mean; each number's
// fixed text is written only here.

// 91: an object that is needed (a connection) is not there.
Error NoObject();
// 3709: no connection to run a statement on.
Error ConnectionUnusable();
// 3709, the longer text: the connection object is there but not open.
Error ConnectionClosed();
// 3001: a call refused for its arguments or for the state it came in
// (a transaction or savepoint used out of turn, a row not added, a file
// name without its store); `description` says which.
Error InvalidCall(const std::string& description);
// 8001: a connection that cannot be made (a connection string refused, a
// driver or server that gives no connection); `description` says why.
Error ConnectFailed(const std::string& description);
// 62: a line that must be there is past the end of the file.
Error PastEndOfFile();
// 13: `value` is not of the type it must be ("Type mismatch: " + value).
Error TypeMismatch(const std::string& value);

}  // namespace tovrak
