// What the program knows of itself: its directory, its file name without
// extension, its title and version.
#pragma once

#include <string>

namespace tovrak {

struct AppInfo {
  std::string path;     // directory of the executable, no trailing separator
  std::string exeName;  // file name of the executable without extension
  std::string title = "自動接收服務";
  int major = 0;
  int minor = 0;
  int revision = 0;
};

// Filled from /proc/self/exe on first use.
const AppInfo& App();
// Lets a test (or a second program directory) stand in for the executable's place.
void SetAppLocation(const std::string& path, const std::string& exeName);

// "V.1.0.104"
std::string VersionText();

}  // namespace tovrak
