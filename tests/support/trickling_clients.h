// Slow clients of a loopback HTTP listener, as an attacker holds one.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace tovrak::test {

// `count` clients of 127.0.0.1:`port` that send a request's headers a
// byte each quarter of a second, never ending them, each starting again
// when the server closes its connection, until Stop() or the end of the
// object.
class TricklingClients {
 public:
  TricklingClients(int port, int count);
  ~TricklingClients();  // Stop()
  TricklingClients(const TricklingClients&) = delete;
  TricklingClients& operator=(const TricklingClients&) = delete;
  // Closes every connection; returns within a quarter of a second.
  void Stop();

 private:
  std::vector<int> socks_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tovrak::test
