// A PostgreSQL cluster of one test alone, made by scripts/pg-start.sh (the
// headquarters schema and demo data loaded), which the test may stop and
// start again on the same port without disturbing any other test. Removed
// at the end.
#pragma once

#include <string>

namespace tovrak::test {

class PrivateCluster {
 public:
  PrivateCluster();
  ~PrivateCluster();
  PrivateCluster(const PrivateCluster&) = delete;
  PrivateCluster& operator=(const PrivateCluster&) = delete;

  bool ok() const { return !dir_.empty() && !port_.empty(); }
  const std::string& port() const { return port_; }
  // Stops the server at once: open connections are ended. True when stopped.
  bool Stop();
  // Starts it again on its port. True when it accepts connections.
  bool Start();

 private:
  bool PgCtl(const std::string& args) const;
  std::string dir_, port_;
};

}  // namespace tovrak::test
