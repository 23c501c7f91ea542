/*
 * Supplies the default handling for each kind of incoming file that a pass hands on, built once.
 */
#include "cycle/service_working.h"
#include "loaders/cust_file.h"
#include "loaders/se_file.h"
#include "loaders/store_menu.h"
#include "orders/order_handling.h"

namespace tovrak {

const KindHandlers& DefaultHandlers() {
  // A function-local static: built on the first call and shared by every later call.
  static const KindHandlers handlers{HandlePO, HandlePT, HandleSEFile, HandleCust, HandleStoreMenu};
  return handlers;
}

}  // namespace tovrak
