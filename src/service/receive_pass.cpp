#include "service/receive_pass.h"

#include <chrono>
#include <memory>

#include "cycle/file_scan.h"
#include "db/pass_context.h"
#include "db/store_connections.h"

namespace tovrak {

void RunReceivePass(ServiceState& state, Headquarters& hq, ActivityLog& activity,
                    const KindHandlers& handlers, ServiceLease* lease,
                    const std::function<void()>& progress) {
  state.busy = true;
  state.tick = {0, false};
  {
    PassContext ctx(state.settings, hq, activity);
    ctx.lease = lease;
    if (!state.storeConnections) state.storeConnections = std::make_shared<StoreConnectionCache>();
    ctx.stores = state.storeConnections.get();
    const auto start = ctx.clock.Monotonic();
    const auto stepBegins = [&] {
      state.passStepMono = ctx.clock.Monotonic().count();
      if (progress) progress();
    };
    stepBegins();  // the listing and the size check
    ServiceWorking(ctx, state.pass, handlers, stepBegins);
    state.passStepMono = -1;
    const auto end = ctx.clock.Monotonic();
    state.passSeconds.Add(std::chrono::duration<double>(end - start).count());
    state.lastPassEndMono = end.count();
    // What arrived meanwhile (or stayed): one listing, at the end of the pass.
    state.filesWaiting = CountWaitingFiles(ctx.settings.OrderDir);
  }
  // A pass that had to reconnect loaded the factory list again.
  state.factories = hq.factories;
  ++state.passCount;
  state.tick = {1000, true};
  state.busy = false;
}

}  // namespace tovrak
