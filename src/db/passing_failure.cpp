#include "db/passing_failure.h"

#include <string_view>

namespace tovrak {

bool IsPassingFailure(const ErrorInfo& error) {
  const std::string_view d = error.description;
  // "[" five characters "]": anything else did not come from the server.
  if (d.size() < 7 || d[0] != '[' || d[6] != ']') return false;
  const std::string_view state = d.substr(1, 5);
  const std::string_view cls = state.substr(0, 2);
  if (cls == "08" || cls == "57" || cls == "53" || cls == "58") return true;
  if (cls == "40") return state != "40002";
  return state == "25P02" || state == "55P03" || state == "HYT00" || state == "HYT01" ||
         state == "HY008";
}

}  // namespace tovrak
