/*
 * Writes time-stamped entries to the error log and lines to the trace log, passing every label,
 * description and trace text through Quoted first. ErrorEntryBody builds an entry's text, and
 * AppendErrorEntry puts the time stamp line before it and appends it to GlobalSettings.ErrFile.
 * LogError, ReportError and WriteLog all go through these two. Purge deletes a log once its size
 * passes a limit given in KB.
 */
#include "base/logs.h"

#include "base/app_info.h"
#include "base/clock.h"
#include "base/date_format.h"
#include "base/file_system.h"
#include "base/global_settings.h"
#include "base/text.h"
#include "base/text_file.h"
#include "base/ui_port.h"

namespace tovrak {

namespace {
constexpr size_t kMaxQuotedChars = 1000;

// `text` with each line longer than kMaxQuotedChars characters shortened to
// them and its length; the line breaks stay as they were.
std::string Quoted(std::string_view text) {
  // A character takes at least one byte, so a text of 1,000 bytes or fewer cannot hold a longer
  // line.
  if (text.size() <= kMaxQuotedChars) return std::string(text);  // no line can be longer
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    const size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
    const std::string_view line = text.substr(start, stop - start);
    // Characters are counted only when the line has more bytes than the limit.
    const size_t chars = line.size() > kMaxQuotedChars ? CharCount(line) : 0;
    if (chars > kMaxQuotedChars)
      out.append(LeftChars(line, kMaxQuotedChars))
          .append("...(共 " + std::to_string(chars) + " 字元)");
    else
      out.append(line);
    // The last piece has no "\n"; a trailing "\r" kept out of the line is put back here.
    if (nl == std::string_view::npos) return out.append(text.substr(stop));
    // Puts the line end back as it was, "\r\n" or "\n".
    out.append(text.substr(stop, nl + 1 - stop));
    start = nl + 1;
  }
}
}  // namespace

std::string ErrorEntryBody(std::string_view label, const ErrorInfo& err) {
  std::string body;
  body.append("處理程序: (").append(Quoted(label)).append(")\r\n");
  body.append("執行錯誤, 代碼: ").append(std::to_string(err.number)).append("\r\n");
  body.append("訊息: \r\n");
  body.append("     ").append(Quoted(err.description)).append("\r\n\r\n");
  return body;
}

namespace {
void AppendErrorEntry(const std::string& body) {
  std::string entry = FormatDate(GetClock().Now(), "**記錄時間 - YY/MM/DD, HH:MM:SS ");
  entry.append("\r\n").append(body);
  AppendCp950(GlobalSettings.ErrFile, entry);  // a log that cannot be written stays silent
}

void Purge(const std::string& file, double maxKB) {
  if (file.empty()) return;
  const auto info = GetFileInfo(file);
  // A maxKB of 0 removes any non-empty file; when no info comes back, nothing is removed.
  if (info && static_cast<double>(info->size) > maxKB * 1024) RemoveFile(file);
}
}  // namespace

void LogError(std::string_view label, const ErrorInfo& err) {
  AppendErrorEntry(ErrorEntryBody(label, err));
}

void ReportError(std::string_view label, const ErrorInfo& err) {
  Ui().Beep();
  const std::string body = ErrorEntryBody(label, err);
  // The entry is written before the warning box, which waits for an answer.
  AppendErrorEntry(body);
  Ui().Warn(App().title, body);
  Ui().RestoreCursor();
}

void WriteLog(std::string_view text, std::string_view path) {
  const std::string target = path.empty() ? GlobalSettings.LogFile : std::string(path);
  std::string line = FormatDate(GetClock().Now(), "YYYY-MM-DD HH:MM:SS => ");
  line.append(Quoted(text)).append("\r\n");
  ErrorInfo err;
  if (!AppendCp950(target, line, &err)) LogError("WriteLog", err);
}

void PurgeLog() { PurgeLog(100.0); }
void PurgeLog(double maxKB) { Purge(GlobalSettings.LogFile, maxKB); }
void PurgeLog(std::string_view maxKB) { PurgeLog(Val(maxKB)); }
void PurgeErrLog() { PurgeErrLog(100.0); }
void PurgeErrLog(double maxKB) { Purge(GlobalSettings.ErrFile, maxKB); }
void PurgeErrLog(std::string_view maxKB) { PurgeErrLog(Val(maxKB)); }

}  // namespace tovrak
