// What a pass of the receive cycle does with an order file (PO) and a
// pick-up file (PT): import it, build the delivery plan of an imported
// order, and leave the outcome in `pass.message` for the pass to log.
#pragma once

namespace tovrak {

class MainModel;
struct PassVars;

// ImportOrder(pass.name); on success the delivery plan of pass.orderNo (a
// refused plan goes to the application log under "產生配送檔" and the trace
// log, the order still counts as imported). Sets pass.message, and
// pass.storeID / pass.orderNo as ImportOrder leaves them.
void HandlePO(MainModel& model, PassVars& pass);
// ImportOrder(pass.name) for a pick-up file; sets pass.message.
void HandlePT(MainModel& model, PassVars& pass);

}  // namespace tovrak
