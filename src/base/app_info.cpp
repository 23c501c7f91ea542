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
}

std::string VersionText() {
  const AppInfo& a = App();
  return "V." + std::to_string(a.major) + "." + std::to_string(a.minor) + "." +
         std::to_string(a.revision);
}

}  // namespace tovrak
