// What an order or pick-up file's name says: its kind, the order number and
// the store id, and whether the order is a store order (also written into
// the store's own database).
#pragma once

#include <string>
#include <string_view>

namespace tovrak {

struct OrderFileName {
  bool isOrder = false;  // "PO" in any case; every other name is a pick-up file
  std::string orderNo;
  std::string storeID;
  bool isStoreOrder = false;  // upper-case "S" at the ninth character of the name
};

// Reads `fileName` (no directory). After "PO"/"PT" comes R: with an
// upper-case "S" as its seventh character, R is the order number and the
// store id follows the "S" (up to a "-" that is not its first character);
// otherwise R splits at its first "_" (not its first character) into order
// number and store id, and without one R is the order number alone.
OrderFileName ParseOrderFileName(std::string_view fileName);

}  // namespace tovrak
