// What a pass of the receive cycle does with an order file (PO) and a
// pick-up file (PT): import it, build the delivery plan of an imported
// order, and leave the outcome in `file.message` for the pass to log.
#pragma once

namespace tovrak {

struct PassContext;
struct PassFile;

// ImportOrder(file.name); on success the delivery plan of file.orderNo (a
// refused plan goes to the application log under "產生配送檔" and the trace
// log, the order still counts as imported), and only then the file moves
// to its backup directory: a program ended before that leaves it in the
// incoming directory for the next pass. A plan the database failed to
// write leaves the file there too, with a message (also traced) that says
// so. Sets file.message, and file.storeID / file.orderNo as ImportOrder
// leaves them.
void HandlePO(PassContext& ctx, PassFile& file);
// ImportOrder(file.name) for a pick-up file; sets file.message.
void HandlePT(PassContext& ctx, PassFile& file);

}  // namespace tovrak
