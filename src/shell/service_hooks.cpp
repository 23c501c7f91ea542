#include "cycle/service_working.h"
#include "db/hq_connection.h"
#include "shell/scheduler.h"

namespace tovrak {

// Filled in as the importers join: orders to sales come with the orders.
ServiceHooks DefaultServiceHooks() {
  ServiceHooks hooks;
  hooks.connectServer = [](MainModel& m) { return ConnectServer(m); };
  hooks.serviceWorking = [](MainModel& m) { ServiceWorking(m); };
  hooks.dailyTransferCheck = [](MainModel&) {};
  hooks.writeOrderByDate = [](MainModel&, const std::string&) {};
  return hooks;
}

}  // namespace tovrak
