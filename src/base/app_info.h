// What the program knows of itself: its directory, its file name without
// extension, its title and version.
#pragma once

#include <string>

namespace tovrak {

struct AppInfo {
  // The program's directory, no trailing separator: where it works and
  // keeps its logs and LOG folder. The executable's unless --data names another.
  std::string path;
  std::string exeName;  // file name of the executable without extension
  // The directory of "<exeName>.INI"; empty: `path` (the executable's
  // directory unless --config names another).
  std::string configPath;
  std::string title = "自動接收服務";
  int major = 0;
  int minor = 0;
  int revision = 0;
};

// Filled from /proc/self/exe on first use.
const AppInfo& App();
// Lets a test (or a second program directory) stand in for the executable's
// place; the INI goes back beside it.
void SetAppLocation(const std::string& path, const std::string& exeName);
// Moves the INI (configDir) and the logs and LOG folder (dataDir) away from
// the executable's directory; an empty one keeps its place. A relative
// directory is taken from the current one.
void SetProgramDirectories(const std::string& configDir, const std::string& dataDir);
// The directory of the INI file: configPath, or path when none was given.
std::string ConfigDirectory();

// "V.1.0.104"
std::string VersionText();

}  // namespace tovrak
