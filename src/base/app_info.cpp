/*
 * Keeps one lazily built AppInfo for the process: the first call of any function here fills it
 * from the executable's path and the version macros, and the setters then overwrite its
 * directories.
 */
#include "base/app_info.h"

#include <filesystem>
#include <optional>

#include "base/file_system.h"
#include "base/version.h"

namespace tovrak {

namespace {
std::optional<AppInfo> gApp;

AppInfo FromSelf() {
  AppInfo info;
  const std::filesystem::path exe = ExecutablePath();
  // When the executable path is empty, path and exeName stay empty.
  if (!exe.empty()) {
    info.path = exe.parent_path().string();
    info.exeName = exe.stem().string();
  }
  info.major = TOVRAK_VERSION_MAJOR;
  info.minor = TOVRAK_VERSION_MINOR;
  info.revision = TOVRAK_VERSION_PATCH;
  return info;
}
}  // namespace

const AppInfo& App() {
  if (!gApp) gApp = FromSelf();
  return *gApp;
}

void SetAppLocation(const std::string& path, const std::string& exeName) {
  if (!gApp) gApp = FromSelf();
  gApp->path = path;
  gApp->exeName = exeName;
  // Clearing configPath puts the INI back beside the new path.
  gApp->configPath.clear();
}

void SetProgramDirectories(const std::string& configDir, const std::string& dataDir) {
  if (!gApp) gApp = FromSelf();
  std::error_code ec;
  auto absolute = [&ec](const std::string& dir) {
    const std::filesystem::path p = std::filesystem::absolute(dir, ec);
    // When absolute() fails, the given text is normalized as it stands.
    return (ec ? std::filesystem::path(dir) : p).lexically_normal().string();
  };
  auto withoutSeparator = [](std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  };
  if (!configDir.empty()) gApp->configPath = withoutSeparator(absolute(configDir));
  // An empty argument leaves its directory as it was.
  if (!dataDir.empty()) gApp->path = withoutSeparator(absolute(dataDir));
}

std::string ConfigDirectory() {
  const AppInfo& a = App();
  return a.configPath.empty() ? a.path : a.configPath;
}

std::string VersionText() {
  const AppInfo& a = App();
  return "V." + std::to_string(a.major) + "." + std::to_string(a.minor) + "." +
         std::to_string(a.revision);
}

}  // namespace tovrak
