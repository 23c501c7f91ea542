// A stand-in for the scheduler where a test needs the window without a
// service: start marks the service running and enables the tick, pause
// stops it; the tick and the transfer do nothing; a start counts as an
// opened connection.
#pragma once

#include <string>

#include "service/service_control.h"
#include "service/service_state.h"

namespace tovrak::test {

class BasicServiceControl : public ServiceControl {
 public:
  explicit BasicServiceControl(ServiceState& state) : state_(state) {}
  void AutoStart() override;
  void Tick() override {}
  void Start() override;
  void Pause() override;
  void TransferOrdersOf(const std::string&) override {}
  bool HasConnection() const override { return connected_; }

 private:
  ServiceState& state_;
  bool connected_ = false;
};

}  // namespace tovrak::test
