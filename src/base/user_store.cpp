/*
 * Per-user settings live in one INI file per application and are read and written through ReadINI
 * and WriteINI. A save checks itself by reading the value back.
 */
#include "base/user_store.h"

#include <cstdlib>
#include <filesystem>

#include "base/file_system.h"
#include "base/ini.h"

namespace tovrak {

std::string SettingsFileOf(const std::string& app) {
  std::filesystem::path base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::filesystem::path(h) / ".config";
  } else {
    // When neither variable is set or non-empty, the file goes under /tmp.
    base = "/tmp";
  }
  return (base / app / "settings.ini").string();
}

std::string GetSetting(const std::string& app, const std::string& section, const std::string& key) {
  return ReadINI(SettingsFileOf(app), section, key);
}

bool SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                 const std::string& value) {
  const std::filesystem::path file = SettingsFileOf(app);
  MakeDirectory(file.parent_path().string());  // a failure shows as the value not read back
  WriteINI(file.string(), section, key, value);
  // Success is judged only by the read-back, because the results of MakeDirectory and WriteINI are
  // not used.
  return ReadINI(file.string(), section, key) == value;
}

}  // namespace tovrak
