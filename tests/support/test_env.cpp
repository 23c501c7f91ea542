/*
 * Implements the test environment: a temporary directory made by mkdtemp and removed with its
 * contents on destruction, a fake clock, and the program-directory setup. ProgramDirTest::SetUp
 * saves the working directory, then calls EnterProgramDir to install the clock and UI and reset
 * GlobalSettings into the directory. TearDown restores the working directory before
 * LeaveProgramDir removes both and clears the settings.
 */
#include "support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/app_info.h"
#include "base/global_settings.h"

namespace tovrak::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tovrak-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so tmpl then holds the path it created.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void FakeClock::Sleep(std::chrono::milliseconds ms) {
  sleeps.push_back(static_cast<long>(ms.count()));
  AdvanceMs(static_cast<long>(ms.count()));
  if (onSleep) onSleep();
}

void FakeClock::AdvanceMs(long ms) {
  monoMs_ += ms;
  pendingMs_ += ms;
  // Whole seconds go to the wall clock and the rest stays pending: AdvanceMs(700) twice moves it
  // one second and leaves 400 ms pending.
  now_ = now_.AddSeconds(pendingMs_ / 1000);
  pendingMs_ %= 1000;
}

void EnterProgramDir(const TempDir& dir, Clock& clock, UiPort& ui) {
  SetClock(&clock);
  SetUi(&ui);
  SetAppLocation(dir.path(), "Tovrak");
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  // The settings are reset first, so nothing set by an earlier test carries over.
  GlobalSettings = {};
  GlobalSettings.IniFile = dir / "Tovrak.INI";
  GlobalSettings.LogFile = dir / "Tovrak.LOG";
  GlobalSettings.ErrFile = dir / "Tovrak.ERR";
  GlobalSettings.Calendar = "YYYY/MM/DD";
  GlobalSettings.DateSep = "/";
}

void LeaveProgramDir() {
  SetClock(nullptr);
  SetUi(nullptr);
  GlobalSettings = {};
}

void ProgramDirTest::SetUp() {
  savedCwd_ = std::filesystem::current_path().string();
  EnterProgramDir(dir, clock, ui);
}

void ProgramDirTest::TearDown() {
  std::error_code ec;
  std::filesystem::current_path(savedCwd_, ec);
  LeaveProgramDir();
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace tovrak::test
