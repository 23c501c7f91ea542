#include "base/errors.h"

#include <cstring>
#include <exception>

namespace tovrak {

ErrorInfo CurrentError() {
  try {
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

}  // namespace tovrak
