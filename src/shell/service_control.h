// What the window asks of the service: the handlers of its two timers and
// its start and pause buttons, the re-transfer of a chosen day's orders,
// and whether the headquarters connection has been opened. The window owns
// the timers and calls these; the scheduler and the receive cycle plug in
// here by deriving from ServiceControl.
#pragma once

#include <string>

namespace tovrak {

class MainModel;

class ServiceControl {
 public:
  virtual ~ServiceControl() = default;
  virtual void TimerStart_Timer() = 0;  // the 30-second start timer fired
  virtual void Timer1_Timer() = 0;      // the one-second tick
  virtual void cmdStart_Click() = 0;    // "啟動服務"
  virtual void cmdStop_Click() = 0;     // "暫停服務"
  // Transfers the orders of `date` (DATEPICKED, the Calendar display form)
  // into the sales summary again.
  virtual void WriteOrderByDate(const std::string& date) = 0;
  // False until the headquarters connection has been opened once.
  virtual bool HasConnection() const = 0;
};

// Stands in until the scheduler exists: start switches to the running look
// and enables the tick, pause back to the stopped look; the tick and the
// re-transfer do nothing; a start counts as an opened connection.
class BasicServiceControl : public ServiceControl {
 public:
  explicit BasicServiceControl(MainModel& model) : model_(model) {}
  void TimerStart_Timer() override;
  void Timer1_Timer() override {}
  void cmdStart_Click() override;
  void cmdStop_Click() override;
  void WriteOrderByDate(const std::string&) override {}
  bool HasConnection() const override { return connected_; }

 private:
  MainModel& model_;
  bool connected_ = false;
};

}  // namespace tovrak
