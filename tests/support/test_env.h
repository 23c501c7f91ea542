// Test helpers: a temporary directory removed afterwards, a clock moved by
// hand, a user interface that records what it was asked to show, and a
// fixture that points the program's logs and settings into the temporary
// directory.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/ui_port.h"

namespace tovrak::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Reads a whole file as bytes ("" when missing).
std::string Slurp(const std::string& path);
// Writes bytes to a file, replacing it.
void Spit(const std::string& path, const std::string& bytes);

// Now() returns the set time in whole seconds; Sleep() moves it forward and
// records the wait. Monotonic() counts every millisecond moved by Sleep,
// Advance or AdvanceMs (never by Set); the wall clock turns to its next
// second when the milliseconds moved reach it, so AdvanceMs can start an
// action anywhere inside a second.
class FakeClock : public Clock {
 public:
  explicit FakeClock(DateTime start = {2024, 1, 31, 13, 45, 7}) : now_(start) {}
  DateTime Now() override { return now_; }
  void Sleep(std::chrono::milliseconds ms) override;
  std::chrono::milliseconds Monotonic() override { return std::chrono::milliseconds(monoMs_); }
  void Set(const DateTime& t) { now_ = t; }
  void Advance(long seconds) {
    now_ = now_.AddSeconds(seconds);
    monoMs_ += seconds * 1000;
  }
  void AdvanceMs(long ms);

  std::vector<long> sleeps;       // milliseconds of every Sleep call
  std::function<void()> onSleep;  // runs inside every Sleep: the world moving on meanwhile

 private:
  DateTime now_;
  long pendingMs_ = 0;  // milliseconds into the current wall-clock second
  long monoMs_ = 0;
};

class RecordingUi : public UiPort {
 public:
  void ProcessEvents() override { ++processEvents; }
  void Beep() override { ++beeps; }
  void Warn(const std::string& title, const std::string& text) override {
    warnings.push_back({title, text});
  }
  void Inform(const std::string& title, const std::string& text) override {
    informs.push_back({title, text});
  }
  void RestoreCursor() override { ++cursorRestores; }

  struct Box {
    std::string title, text;
  };
  int processEvents = 0;
  int beeps = 0;
  int cursorRestores = 0;
  std::vector<Box> warnings;
  std::vector<Box> informs;
};

// Points the program at `dir` as its own directory ("Tovrak"): GlobalSettings
// paths there, `clock` and `ui` installed, the per-user store inside it.
// LeaveProgramDir undoes it.
void EnterProgramDir(const TempDir& dir, Clock& clock, UiPort& ui);
void LeaveProgramDir();

// Every test that touches the program's files derives from this: a fresh
// program directory with the executable's name "Tovrak", GlobalSettings
// pointing there, the fake clock and the recording UI installed, and the
// per-user store redirected into the directory.
class ProgramDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TempDir dir;
  FakeClock clock;
  RecordingUi ui;

 private:
  std::string savedCwd_;
};

}  // namespace tovrak::test
