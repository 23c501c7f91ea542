// Fuzzes the name rules of order and pick-up files: the order number and
// store id come from the name and nowhere else, and a store id accepted as
// a directory name never leads out of the directory beside the incoming one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/paths.h"
#include "orders/order_file_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  const tovrak::OrderFileName parsed = tovrak::ParseOrderFileName(name);
  if (name.find(parsed.orderNo) == std::string::npos) std::abort();
  if (name.find(parsed.storeID) == std::string::npos) std::abort();
  // Positions count characters; in a plain ASCII name they are bytes.
  bool ascii = true;
  for (unsigned char c : name) ascii = ascii && c < 0x80;
  if (ascii && parsed.isStoreOrder && (parsed.orderNo.size() < 7 || parsed.orderNo[6] != 'S'))
    std::abort();

  const std::string& store = parsed.storeID;
  if (!store.empty() && tovrak::IsSafeStoreDirName(store)) {
    if (store.find('/') != std::string::npos || store.find('\\') != std::string::npos) std::abort();
    if (store.find('\0') != std::string::npos) std::abort();
    const std::filesystem::path base("/srv/FTPDir");
    const std::filesystem::path dir = (base / store).lexically_normal();
    if (dir.parent_path() != base) std::abort();
  }
  return 0;
}
