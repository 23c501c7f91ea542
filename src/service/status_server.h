// The status page served by the service over HTTP: "/" (the page), "/api/board",
// "/api/status", "/metrics" and "/healthz", read-only. It runs on threads of
// its own and reads only the latest published snapshot and the board, which
// it reads on a connection of its own; it never touches the service's
// connection, its state, the window or the activity log, so a pass never
// waits for a reader and a reader never waits for a pass.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/settings.h"
#include "service/status_snapshot.h"

namespace tovrak {

// Whether `address` stays on this machine: 127.0.0.0/8, ::1 or "localhost".
bool IsLoopbackAddress(std::string_view address);

// `given` equals `secret`, in a time that depends only on their lengths.
bool SameSecret(std::string_view given, std::string_view secret);

// What a start did: listening (on `port`), or why not in one line (never
// the token). Off (StatusPort "0") is not listening, with no warning.
struct StatusListen {
  bool listening = false;
  int port = 0;         // the port bound
  std::string warning;  // one line for the service's warnings; empty when listening or off
};

class StatusServer {
 public:
  explicit StatusServer(const StatusSnapshots& snapshots);
  ~StatusServer();  // Stop()
  StatusServer(const StatusServer&) = delete;
  StatusServer& operator=(const StatusServer&) = delete;

  // Listens on StatusAddress:StatusPort of `settings` (read now; a change
  // needs a restart). Off the loopback only with a StatusToken; with a
  // token every route asks for it ("Authorization: Bearer" or "?token=").
  StatusListen Start(const Settings& settings);
  // Ends the listener and its threads; a request under way ends first.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovrak
