// What one receive pass (or one run of the daily transfer) works on: a
// copy of the settings taken when it starts, the headquarters connection,
// the store connections kept for the pass, the activity log, and the
// clock and user-interface ports. Every handling takes it; a setting
// changed in the window meanwhile counts from the next pass on.
#pragma once

#include <string>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/refused_names.h"
#include "base/settings.h"
#include "base/ui_port.h"
#include "db/headquarters.h"

namespace tovrak {

class ServiceLease;
class StoreConnectionCache;

struct PassContext {
  // A pass on the program's clock and user interface.
  PassContext(const Settings& s, Headquarters& h, ActivityLog& a)
      : PassContext(s, h, a, GetClock(), Ui()) {}
  // A pass with a clock and a user interface of its own (not owned).
  PassContext(const Settings& s, Headquarters& h, ActivityLog& a, Clock& c, UiPort& u)
      : settings(s), hq(h), activity(a), clock(c), ui(u) {}

  const Settings settings;  // the snapshot of this pass
  Headquarters& hq;
  ActivityLog& activity;
  Clock& clock;
  UiPort& ui;
  // The store databases kept open for this pass (see StoreConnectionCache);
  // null outside a pass: each order then opens and closes its own.
  StoreConnectionCache* stores = nullptr;
  // The lease of the incoming directory, when machines share it: the pass
  // touches a file only while this session holds it. Null: no lease needed.
  ServiceLease* lease = nullptr;
  // The stores' FTP download directory with a trailing separator; empty: none.
  std::string ftpUpdateDir;
  // The incoming entries the program refuses (kept by the pass's owner for
  // the program's life); null outside a pass.
  RefusedNames* refused = nullptr;
};

// The variables of the file being handled. A handling reads `name` and
// sets `message` (logged by the pass after the file) and may set the
// others. `message` and `storeID` carry over from one file to the next
// within a pass, as the pass's log rows have always shown.
struct PassFile {
  std::string message;   // outcome of the file being handled
  std::string name;      // file name from the list (its bytes); the full path for a daily data file
  std::string storeID;   // from ImportOrder or a daily data file's name
  std::string orderNo;   // from ImportOrder, for the delivery plan
  std::string bizDate;   // business date of a daily data file
  std::string fileDate;  // FILEDATE of the store menu file
  // Data rows the file wrote into the headquarters database, set by its
  // import once the file committed; 0 otherwise.
  long rows = 0;
  // The file's handling wrote its outcome's application-log row itself,
  // inside the transaction of its import: the pass writes no other.
  bool apLogWritten = false;
};

}  // namespace tovrak
