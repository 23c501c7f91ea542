#include "shell/receive_pass.h"

#include "db/pass_context.h"
#include "shell/main_model.h"

namespace tovrak {

void RunReceivePass(MainModel& model, Headquarters& hq, ActivityLog& activity,
                    const KindHandlers& handlers, ServiceLease* lease) {
  model.CycleBusy = true;
  model.Timer1 = {0, false};
  {
    PassContext ctx(model.settings, hq, activity);
    ctx.lease = lease;
    ServiceWorking(ctx, model.pass, handlers);
  }
  // A pass that had to reconnect loaded the factory list again.
  model.fgFactory = hq.factories;
  ++model.passCount;
  model.Timer1 = {1000, true};
  model.CycleBusy = false;
}

}  // namespace tovrak
