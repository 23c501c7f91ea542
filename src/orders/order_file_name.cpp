#include "orders/order_file_name.h"

#include "base/paths.h"
#include "base/text.h"

namespace tovrak {

namespace {
// Characters counted as the program counts them: UTF-8 code points.
std::string_view SkipChars(std::string_view text, size_t count) {
  size_t pos = 0;
  while (count > 0 && pos < text.size()) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    --count;
  }
  return text.substr(pos);
}
}  // namespace

OrderFileName ParseOrderFileName(std::string_view fileName) {
  OrderFileName out;
  const std::string base = GetFileNameNoExt(fileName);
  out.isOrder = EqualsNoCase(LeftChars(base, 2), "PO");
  const std::string r(SkipChars(base, 2));
  // The seventh character of R; the order number's first six are its date.
  const std::string_view fromSeventh = SkipChars(r, 6);
  if (!fromSeventh.empty() && fromSeventh.front() == 'S') {
    out.isStoreOrder = true;
    out.orderNo = r;
    const std::string_view afterS = fromSeventh.substr(1);
    const size_t dash = afterS.find('-');
    out.storeID =
        std::string(dash != std::string_view::npos && dash > 0 ? afterS.substr(0, dash) : afterS);
    return out;
  }
  const size_t underscore = r.find('_');
  if (underscore != std::string::npos && underscore > 0) {
    out.orderNo = r.substr(0, underscore);
    out.storeID = r.substr(underscore + 1);
  } else {
    out.orderNo = r;
  }
  return out;
}

}  // namespace tovrak
