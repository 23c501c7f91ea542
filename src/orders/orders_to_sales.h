// The transfer of delivered orders into the headquarters sales summary
// ORDERSUM: one row per ordering store and item for a date, recognised as
// ours by StoreID "ZHQ" and a Remark beginning with "PO:".
#pragma once

#include <optional>
#include <string>

#include "base/errors.h"

namespace tovrak {

class Connection;
struct PassContext;

// One ORDERSUM row; one field per column.
struct OrderSumRow {
  long RNo = 0;  // set by ADD_ORDERSUM to the row number the database gave
  std::string StoreID;
  std::string OPDate;  // a date text
  std::string ItemCode;
  std::string KPType;
  std::string KPTypeDscp;
  std::string ItemName;
  std::string ItemType;
  std::string PriceType;
  std::string PriceCap;
  std::string Price = "0";  // plain decimal numbers, exact as the database gave them
  std::string Qty = "0";
  std::string Amt = "0";
  std::string Remark;
};

// Sums the orders shipped on `date` (yesterday by the clock, "YYYY/MM/DD",
// when not given) whose ship term is described "外送" or "宅配" and which
// are not cancelled, per store and item, into ORDERSUM on ctx.hq, replacing
// the earlier transfer of that date. The outcome goes to the activity log
// (category "訂單轉銷售") and the trace log. The replacement is one
// transaction that holds the day's transfer lock (TransferLockSql): a
// transfer of the same day elsewhere waits for it, or it for that one.
// After an unexpected error (warning box) the earlier transfer of the date
// stays as it was. A refused row is skipped and not counted. A day the
// table TovrakTransfer has is marked done in the same transaction (a day it
// lacks is not added: its time may not have come). False after such an
// error (the transfer of the date is still to do); true when it ran to its
// end message or found nothing to transfer by.
bool WritePO_Order(PassContext& ctx, std::optional<std::string> date = std::nullopt);

enum class TransferOutcome {
  Done,           // transferred now, or nothing to transfer by (no ship term)
  DoneElsewhere,  // another service transferred the day meanwhile: nothing written
  Failed,         // nothing changed; the error is in `error`
};

// The transfer of a day owed on the server (or kept owed in memory): as
// WritePO_Order, but after taking the day's lock it reads the day's state
// again and leaves a day done meanwhile alone; a day the table lacks is
// added done. An error is handed back, not reported: the caller decides
// when to tell.
TransferOutcome TransferOwedDay(PassContext& ctx, const std::string& day, ErrorInfo& error);

// A transfer of an owed day failed (the first time, or with an error other
// than the last one told): the activity and trace line, the error entry and
// the warning box.
void ReportFailedTransfer(PassContext& ctx, const std::string& day, const ErrorInfo& why);

// The transfer of `day` could not even begin at its time (no connection to
// the headquarters database, so no lease either): says so as a failed
// transfer does (the activity line of its start, a line that it will be
// caught up, and the warning box and error entry with `why`).
void ReportMissedTransfer(PassContext& ctx, const std::string& day, const ErrorInfo& why);

// Inserts `row` into ORDERSUM on `conn` (FileDate the server's time) and
// reads its row number back into row.RNo. False after a warning box
// (ReportError "ADD_ORDERSUM"); inside a transaction a refused row is
// undone alone and the transaction goes on.
bool ADD_ORDERSUM(OrderSumRow& row, Connection& conn);

}  // namespace tovrak
