#include "service/receive_pass.h"

#include "db/pass_context.h"

namespace tovrak {

void RunReceivePass(ServiceState& state, Headquarters& hq, ActivityLog& activity,
                    const KindHandlers& handlers, ServiceLease* lease) {
  state.busy = true;
  state.tick = {0, false};
  {
    PassContext ctx(state.settings, hq, activity);
    ctx.lease = lease;
    ServiceWorking(ctx, state.pass, handlers);
  }
  // A pass that had to reconnect loaded the factory list again.
  state.factories = hq.factories;
  ++state.passCount;
  state.tick = {1000, true};
  state.busy = false;
}

}  // namespace tovrak
