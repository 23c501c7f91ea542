/*
 * Runs one background thread that keeps count loopback TCP connections to port. Each round, every
 * connection sends one byte of an unfinished HTTP request, and then 'a' after the request's prefix
 * is used up. A socket that fails to connect or to send is closed and tried again on the next
 * round, starting from the first byte. Stop sets the flag the loop reads every 250 ms and joins
 * the thread, and the thread closes its open sockets itself.
 */
#include "support/trickling_clients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace tovrak::test {

namespace {

// Returns a connected socket or -1; a socket that fails to connect is closed here.
int Connect(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return s;
  ::close(s);
  return -1;
}

}  // namespace

TricklingClients::TricklingClients(int port, int count) : socks_(count, -1) {
  thread_ = std::thread([this, port] {
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    std::vector<size_t> sent(socks_.size(), 0);
    while (!stop_) {
      for (size_t i = 0; i < socks_.size(); ++i) {
        if (socks_[i] < 0) {
          socks_[i] = Connect(port);
          sent[i] = 0;
        }
        const char byte = sent[i] < request.size() ? request[sent[i]] : 'a';
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and MSG_DONTWAIT keeps a full
        // send buffer from blocking the round; either failure counts as a cut-off connection.
        if (socks_[i] >= 0 && ::send(socks_[i], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
          ::close(socks_[i]);  // cut off by the server: again
          socks_[i] = -1;
        } else {
          ++sent[i];
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    for (int& s : socks_)
      if (s >= 0) ::close(s);
  });
}

TricklingClients::~TricklingClients() { Stop(); }

void TricklingClients::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace tovrak::test
