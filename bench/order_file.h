// The store order file the benchmarks write: a PO_H section with one header
// line and a PO_I section with one line per item, as the stores' systems
// send it (CP950, CR LF, written by WriteCp950Lines).
#pragma once

#include <string>
#include <vector>

namespace tovrak::bench {

struct OrderItem {
  int typeNo;
  std::string typeName;
  std::string code;
  std::string name;
  int price;
  int qty;
};

// The lines of the order `orderNo` of `store`, ordered on `day` for `ship`
// (both YYYY/MM/DD), stamped `stamp` (YYYY/MM/DD HH:MM:SS).
std::vector<std::string> OrderFileLines(const std::string& orderNo, const std::string& store,
                                        const std::string& day, const std::string& ship,
                                        const std::string& stamp,
                                        const std::vector<OrderItem>& items);

}  // namespace tovrak::bench
