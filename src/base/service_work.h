// The service's own work: what its timers start (the automatic start, the
// tick with the daily transfer and the receive pass) and the re-transfer it
// runs for the operator. Such work lets window events run while it waits,
// and nobody may have to answer anything for it to go on: a warning raised
// inside it is shown without waiting (UiPort::Warn), and the store board
// does not read beside it.
#pragma once

namespace tovrak {

// Marks the work under way for as long as it lives; marks nest. Only on
// the window's thread.
class ServiceWork {
 public:
  ServiceWork();
  ~ServiceWork();
  ServiceWork(const ServiceWork&) = delete;
  ServiceWork& operator=(const ServiceWork&) = delete;

  // True while a mark lives.
  static bool UnderWay();
};

}  // namespace tovrak
