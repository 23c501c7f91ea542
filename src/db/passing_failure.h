// Whether a statement failed because of the database's state at that
// moment (worth the same work again later) or was refused for what it
// asked (the same work meets the same refusal).
#pragma once

#include "base/errors.h"

namespace tovrak {

// True when `error` (as the connection throws it: "[SQLSTATE] text")
// says the database, not the statement, failed for now: the connection was
// lost (class 08), the server ended or cancelled the session or statement
// (class 57, the statement time limit included; ODBC HYT00, HYT01, HY008),
// the transaction was chosen to give way (class 40: serialization failure,
// deadlock, outcome unknown; 40002, an integrity refusal at commit, is a
// refusal), the server ran short of resources or failed itself (classes
// 53 and 58), a lock could not be had (55P03), or the transaction had
// already failed on an earlier error that is not this one (25P02). Every
// other error is a refusal, whatever its class: a trigger's RAISE
// (P0001) and SQL Server's RAISERROR (42000) included, and so is an error
// without a SQLSTATE (raised by this program, not by the server): a caller
// that may have lost its connection asks the server whether it answers.
bool IsPassingFailure(const ErrorInfo& error);

}  // namespace tovrak
