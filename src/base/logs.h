// The error log and the trace log: plain CP950 text with CR LF, only ever
// appended to, trimmed only by the purge (at start-up and, while the service
// runs, once a day). Their paths are GlobalSettings.ErrFile and
// GlobalSettings.LogFile. A line of a label, description or trace text longer
// than 1,000 characters (a statement or line from a file can be megabytes)
// is written as its first 1,000 characters and "...(共 n 字元)", n its length.
#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"

namespace tovrak {

// The body of an error log entry (without the time stamp line; long lines
// shortened as above):
// "處理程序: (label)", "執行錯誤, 代碼: n", "訊息: ", five spaces and the
// description, an empty line; CR LF after each.
std::string ErrorEntryBody(std::string_view label, const ErrorInfo& err);

// Appends one error log entry for `err`. Shows nothing and never fails.
void LogError(std::string_view label, const ErrorInfo& err);

// As LogError, then beeps, shows the body in a warning box (the application's
// title as caption) and restores the mouse pointer. Returns when answered.
void ReportError(std::string_view label, const ErrorInfo& err);

// Appends "YYYY-MM-DD HH:MM:SS => " + text + CR LF to `path`, or to the trace
// log when `path` is empty. A failure goes to LogError("WriteLog").
void WriteLog(std::string_view text, std::string_view path = {});

// Delete the trace log (error log) when it is larger than maxKB * 1024 bytes.
// maxKB is 100 when not given; a text is read as a decimal number (0 when it
// holds none). A missing file or any failure leaves things as they are.
void PurgeLog();
void PurgeLog(double maxKB);
void PurgeLog(std::string_view maxKB);
void PurgeErrLog();
void PurgeErrLog(double maxKB);
void PurgeErrLog(std::string_view maxKB);

}  // namespace tovrak
