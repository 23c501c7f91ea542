// The production and delivery plan: the rows of PRODPLAN that tell each
// factory what to make for a store, a delivery date and a batch, rebuilt
// from a store's order each time the order arrives.
#pragma once

#include <string>

namespace tovrak {

class Connection;
struct PassContext;

// One PRODPLAN row; one field per column.
struct ProdPlanRow {
  long RNo = 0;         // set by ADD_PRODPLAN to the row number the database gave
  std::string OrderNo;  // plan number "P" YYMMDD "S" batch
  std::string BatchID;
  std::string OrderDate;  // the ship date, as a date text (empty: NULL)
  std::string OrderTime;
  long TypeNo = 0;
  std::string ItemName;
  std::string KPType;
  std::string FactoryID;
  long Qty = 0;
  std::string Remark;
  std::string StoreID;
};

// What became of an order's plan.
enum class PlanOutcome {
  Written,     // the plan was built, or the order needs none
  Refused,     // refused for what the order holds; the order's file is done with
  NotWritten,  // the database failed; written again, the order gets its plan
};

// Rebuilds the plan (ship date, store, batch) of order `orderNo` on the
// headquarters connection ctx.hq.
// Written when the plan was built or the order needs none (`message` then
// "非門市訂單:..." for an order whose type is not "1"). Refused with
// `message` set when the order is refused (unknown, shipping today or
// earlier, bad batch, no items); Refused with `message` unchanged, logged,
// for a ship date that is no date, and for a statement of the plan the
// server refused (IsPassingFailure false: a constraint, a trigger's
// refusal, a missing table or right), which the same order would meet
// again. NotWritten, logged, `message` unchanged, when the database failed
// for now (IsPassingFailure: the connection or its session was lost, a
// statement ran past its time limit, a deadlock or serialization failure)
// or no longer answers. The deletion of the old plan and the new rows form
// one transaction: a failure leaves the old plan as it was, and a later
// call for the same order replaces whatever plan it finds. An item without
// a factory, or whose row the server refuses, is reported (with the
// warning of ADD_PRODPLAN for a refused row) and skipped; the reports are
// written once the transaction has ended, after a commit or a refusal, and
// not at all for NotWritten: the call that writes the plan reports its
// items, so a plan tried again reports each item once. Item names are
// compared as they are written, without blanks at either end.
// Called inside a transaction of headquarters, the plan is part of it,
// behind a savepoint: whatever ends the plan undoes the plan alone, the
// reports are written inside that transaction, and the caller commits.
PlanOutcome PlanOrder(PassContext& ctx, const std::string& orderNo, std::string& message);

// PlanOrder: true when Written, false otherwise.
bool AutoGenSendData(PassContext& ctx, const std::string& orderNo, std::string& message);

// The factory that makes `itemName` (type `typeNo`) for `storeID`, from
// ProdFSet; "F0" means the store's own factory in ctx.hq.factories (column 1
// the store, column 0 the code), "F0" itself when the list has none. Empty
// when nothing is set or the lookup fails (logged).
std::string GetFactory(PassContext& ctx, const std::string& itemName, const std::string& storeID,
                       long typeNo);

// Inserts `row` into PRODPLAN on `conn` (FileDate the server's time) and
// reads its row number back into row.RNo. False after a warning box
// (ReportError "ADD_PRODPLAN"); inside a transaction a refused row is
// undone alone and the transaction goes on.
bool ADD_PRODPLAN(ProdPlanRow& row, Connection& conn);

}  // namespace tovrak
