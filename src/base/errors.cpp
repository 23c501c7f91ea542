/*
 * Builds the error values the program logs. CurrentError rethrows the exception in flight and maps
 * it to a number and a text. Each factory function pairs one fixed error number with its text.
 */
#include "base/errors.h"

#include <cstring>
#include <exception>

namespace tovrak {

ErrorInfo CurrentError() {
  try {
    // Rethrowing the active exception lets the catch clauses sort it by type; with no exception in
    // flight this calls std::terminate.
    throw;
  } catch (const Error& e) {
    return e.info();
  } catch (const std::exception& e) {
    return {1, e.what()};
  } catch (...) {
    return {1, "unknown error"};
  }
}

ErrorInfo ErrnoError(int err) { return {err, std::strerror(err)}; }

Error NoObject() { return Error(91, "Object variable or With block variable not set"); }

Error ConnectionUnusable() {
  return Error(3709, "The connection cannot be used to perform this operation.");
}

Error ConnectionClosed() {
  return Error(3709,
               "The connection cannot be used to perform this operation. "
               "It is either closed or invalid in this context.");
}

Error InvalidCall(const std::string& description) { return Error(3001, description); }

Error ConnectFailed(const std::string& description) { return Error(8001, description); }

Error PastEndOfFile() { return Error(62, "Input past end of file"); }

Error TypeMismatch(const std::string& value) { return Error(13, "Type mismatch: " + value); }

}  // namespace tovrak
