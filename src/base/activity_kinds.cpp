/*
 * Classifies activity lines by substring tests on the message alone; both checks ignore the type
 * argument.
 */
#include "base/activity_kinds.h"

#include <string_view>

namespace tovrak {

namespace {
bool Has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}
}  // namespace

bool IsFailureLine(const std::string&, const std::string& message) {
  for (const std::string_view mark : {"失敗", "無法", "錯誤", "未設定", "不存在", "空值"})
    if (Has(message, mark)) return true;
  return false;
}

bool IsRoutineLine(const std::string&, const std::string& message) {
  // Only the already-converted text must open the message; the download-directory text may appear
  // anywhere in it.
  return message.starts_with("該檔案已轉過") || Has(message, "移至FTP下載目錄中");
}

}  // namespace tovrak
