#include "cycle/service_working.h"
#include "db/hq_connection.h"
#include "orders/daily_transfer.h"
#include "orders/orders_to_sales.h"
#include "shell/scheduler.h"

namespace tovrak {

ServiceHooks DefaultServiceHooks() {
  ServiceHooks hooks;
  hooks.connectServer = [](MainModel& m) { return ConnectServer(m); };
  hooks.serviceWorking = [](MainModel& m) { ServiceWorking(m); };
  hooks.dailyTransferCheck = [](MainModel& m) { DailyTransferCheck(m); };
  hooks.writeOrderByDate = [](MainModel& m, const std::string& date) { WritePO_Order(m, date); };
  return hooks;
}

}  // namespace tovrak
