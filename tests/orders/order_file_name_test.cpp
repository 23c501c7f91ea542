// Order number, store id and kind from an order or pick-up file's name.
#include <gtest/gtest.h>

#include "base/paths.h"
#include "orders/order_file_name.h"

namespace tovrak {
namespace {

TEST(OrderFileName, ReadsOrderNumberStoreIdAndKind) {
  struct Case {
    const char* file;
    bool isOrder;
    const char* orderNo;
    const char* storeID;
    bool isStoreOrder;
  };
  const Case cases[] = {
      {"PO240131S012-2.txt", true, "240131S012-2", "012", true},
      {"po240131S012-2.TXT", true, "240131S012-2", "012", true},
      {"PT240131S012-2.txt", false, "240131S012-2", "012", true},
      {"PO240131S012.txt", true, "240131S012", "012", true},
      {"PO240131S-2.txt", true, "240131S-2", "-2", true},  // a "-" first is part of the id
      {"PO240131s012-2.txt", true, "240131s012-2", "",
       false},  // lower case: the "_" rule, none found
      {"PO0001234_012.txt", true, "0001234", "012", false},
      {"PO0001234_012_9.txt", true, "0001234", "012_9", false},
      {"PO_12.txt", true, "_12", "", false},  // "_" as the first character splits nothing
      {"PO0001234.txt", true, "0001234", "", false},
      {"PX0001234.txt", false, "0001234", "", false},  // not "PO": a pick-up file
  };
  for (const Case& c : cases) {
    const OrderFileName n = ParseOrderFileName(c.file);
    EXPECT_EQ(n.isOrder, c.isOrder) << c.file;
    EXPECT_EQ(n.orderNo, c.orderNo) << c.file;
    EXPECT_EQ(n.storeID, c.storeID) << c.file;
    EXPECT_EQ(n.isStoreOrder, c.isStoreOrder) << c.file;
  }
}

TEST(OrderFileName, StoreIdMustStayADirectoryName) {
  for (const char* good : {"", "012", "a.b", ".a"}) EXPECT_TRUE(IsSafeStoreDirName(good)) << good;
  for (const char* bad : {".", "..", "...", "a/b", "..\\x", "/"})
    EXPECT_FALSE(IsSafeStoreDirName(bad)) << bad;
}

}  // namespace
}  // namespace tovrak
