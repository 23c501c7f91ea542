// One receive pass as the window sees it.
#pragma once

#include "cycle/service_working.h"

namespace tovrak {

class ActivityLog;
class Headquarters;
class MainModel;
class ServiceLease;

// Runs ServiceWorking on a PassContext holding a copy of model.settings
// taken now (an edit in the window meanwhile counts from the next pass),
// with the window's tick off and CycleBusy set while it runs, its progress
// in model.pass, and the factory list shown again afterwards. Always
// returns with the tick enabled and CycleBusy false. `lease`, when given,
// must be held by the session before any file is touched (ServiceWorking).
void RunReceivePass(MainModel& model, Headquarters& hq, ActivityLog& activity,
                    const KindHandlers& handlers = DefaultHandlers(),
                    ServiceLease* lease = nullptr);

}  // namespace tovrak
