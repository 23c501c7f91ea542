// One receive pass as the service runs it.
#pragma once

#include <functional>

#include "cycle/service_working.h"
#include "service/service_state.h"

namespace tovrak {

class ActivityLog;
class Headquarters;
class ServiceLease;

// Runs ServiceWorking on a PassContext holding a copy of state.settings
// taken now (an edit in the window meanwhile counts from the next pass),
// with the tick off and `busy` set while it runs, its progress in
// state.pass, and the factory list taken again afterwards. Always returns
// with the tick enabled and `busy` false, the pass's duration in
// state.passSeconds and its end in state.lastPassEndMono (on the pass's
// monotonic clock). `lease`, when given,
// must be held by the session before any file is touched (ServiceWorking).
// `progress`, when given, is told as the pass starts and as each file's
// step begins, with state.passStepMono set to that moment (-1 again once
// the pass ended): whoever watches sees a pass under way as running.
void RunReceivePass(ServiceState& state, Headquarters& hq, ActivityLog& activity,
                    const KindHandlers& handlers = DefaultHandlers(), ServiceLease* lease = nullptr,
                    const std::function<void()>& progress = {});

}  // namespace tovrak
