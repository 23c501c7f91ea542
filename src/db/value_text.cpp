/*
 * Rewrites a server's date text and decimal text into the program's own forms.
 */
#include "base/date_format.h"
#include "db/backend.h"

namespace tovrak {

std::string NormalizeDateText(const std::string& serverText, int adoType) {
  auto d = ParseDate(serverText);
  if (!d) return serverText;  // infinity and the like: as the server wrote it
  if (adoType == adDBDate) return FormatDate(*d, "YYYY/MM/DD");
  return GeneralDateTime(*d);
}

std::string TrimDecimalText(std::string s) {
  // Only a plain decimal is trimmed: "12.500" gives "12.5", "-0.00" gives "0", and "1.0e5" stays
  // as written.
  if (s.find('.') == std::string::npos || s.find_first_of("eE") != std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0" || s.empty()) return "0";
  return s;
}

}  // namespace tovrak
