// What a host asks of the service: the automatic start, the one-second
// tick, start and pause by hand, the transfer of a chosen day's orders,
// and whether the headquarters connection has been opened. The host (the
// window or the headless loop) owns the timers of ServiceState and calls
// these when they fire; the scheduler plugs in here.
#pragma once

#include <string>

namespace tovrak {

class ServiceControl {
 public:
  virtual ~ServiceControl() = default;
  virtual void AutoStart() = 0;  // the start timer or the retry timer fired
  virtual void Tick() = 0;       // the one-second tick
  virtual void Start() = 0;      // started by hand
  virtual void Pause() = 0;      // paused by hand
  // Transfers the orders of `day` ("YYYY/MM/DD") into the sales summary again.
  virtual void TransferOrdersOf(const std::string& day) = 0;
  // False until the headquarters connection has been opened once.
  virtual bool HasConnection() const = 0;
};

}  // namespace tovrak
