// One pass of the receive cycle: list the ready files, make sure the
// headquarters database answers, hand each file to the handling of its
// kind, log one outcome per file, record the pass's start time.
#pragma once

#include <functional>
#include <string>

#include "cycle/pass_status.h"
#include "db/pass_context.h"

namespace tovrak {

// The handling of each kind of incoming file. Each works on the pass's
// context and the file's variables and sets file.message; the store menu
// handling returns false when its file is not to be loaded, which leaves
// no entry for it.
struct KindHandlers {
  std::function<void(PassContext&, PassFile&)> po, pt, se, cust;
  std::function<bool(PassContext&, PassFile&)> storeMenu;
};

// The handlings of the importers of this program.
const KindHandlers& DefaultHandlers();

// The kinds of incoming file the pass handles; kNone for any other name.
enum class FileKind { kNone, kCust, kPO, kPT, kSE, kPC, kTC, kStoreMenu };

// The kind of a listed file by the start of its name, without regard to
// case: "CUST", "PO", "PT", "SE", "PC", "TC", "STOREMENU".
FileKind FileKindOf(const std::string& name);
// The kind's name in the counters: "CUST", "PO", ...; empty for kNone.
const char* FileKindName(FileKind kind);

// Counts one handled file in `counts` by the entry it left: failed when
// the message tells a failure, skipped for a customer file already
// converted or a store menu not newer (`message` empty), ok otherwise,
// which also makes `now` the last import; its rows go to its kind.
void CountHandledFile(PassCounters& counts, FileKind kind, const std::string& message, long rows,
                      const std::string& now);

// Runs one pass over ctx.settings.OrderDir (the snapshot: a directory
// changed meanwhile counts from the next pass), showing its progress in
// `status`; status.Refused remembers, from pass to pass, the incoming
// entries refused (each reported once) and lends them to the handlings as
// ctx.refused for the file loop. Keeps the store connections it opens in
// ctx.stores for the pass and closes them at its end. With ctx.lease, no
// file is handled unless the session holds the lease once the database
// answers (a pass that stands by ends there, like one that cannot
// reconnect). Each handled file is counted in status.counts. `step`, when
// given, is called before each file is handled (the service publishes its
// progress). Handles its own errors and always returns.
void ServiceWorking(PassContext& ctx, PassStatus& status,
                    const KindHandlers& handlers = DefaultHandlers(),
                    const std::function<void()>& step = {});

// Copies a price-change or category file into the FTP update directory. A
// file that is no longer a regular file, or whose name is too long for the
// download area, gets one trace line and no entry (message emptied); any
// other failed copy throws and ends the pass.
void HandlePublishFile(PassContext& ctx, PassFile& file);

}  // namespace tovrak
