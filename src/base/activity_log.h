// The activity log: what the service did, one entry per event (time, type,
// message). The core writes entries here; the window's grid, the terminal
// printer and the tests listen.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tovrak {

struct ActivityEntry {
  std::string time;  // "YYYY/MM/DD HH:MM:SS" by the clock of the program
  std::string type;
  std::string message;
};

class ActivityLog {
 public:
  using Listener = std::function<void(const ActivityEntry&)>;

  // Adds a listener; the returned token removes it again. Listeners are
  // called in the order they were added, on the writer's thread.
  int Subscribe(Listener listener);
  void Unsubscribe(int token);

  // Stamps the entry with the clock's time and hands it to every listener.
  // Never throws: a failing listener is logged ("fmAutoSend_WriteFGLog").
  void Write(const std::string& type, const std::string& message);

 private:
  std::vector<std::pair<int, Listener>> listeners_;
  int nextToken_ = 1;
};

}  // namespace tovrak
