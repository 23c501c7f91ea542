// One pass of the receive cycle: list the ready files, make sure the
// headquarters database answers, hand each file to the handling of its
// kind, log one outcome per file, record the pass's start time.
#pragma once

#include <functional>

#include "shell/pass_vars.h"

namespace tovrak {

class MainModel;

// The handling of each kind of incoming file. Each works on the pass's
// variables and sets pass.message; the store menu handling returns false
// when its file is not to be loaded, which leaves no entry for it.
struct KindHandlers {
  std::function<void(MainModel&, PassVars&)> po, pt, se, cust;
  std::function<bool(MainModel&, PassVars&)> storeMenu;
};

// The handlings of the importers of this program.
const KindHandlers& DefaultHandlers();

// The kind of a listed file by the start of its name: "CUST", "PO", "PT",
// "SE", "PC", "TC", "STOREMENU", or "" for none.
std::string FileKind(const std::string& name);

// Runs one pass. Handles its own errors and always returns, with the tick
// (model.Timer1) enabled again and CycleBusy false.
void ServiceWorking(MainModel& model, const KindHandlers& handlers = DefaultHandlers());

// Copies a price-change or category file into the FTP update directory.
void HandlePublishFile(MainModel& model, PassVars& pass);

}  // namespace tovrak
