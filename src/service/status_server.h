// The status page served by the service over HTTP: "/" (the page), "/api/board",
// "/api/status", "/metrics" and "/healthz", read-only. It runs on threads of
// its own and reads only the latest published snapshot and the board, which
// it reads on a connection of its own; it never touches the service's
// connection, its state, the window or the activity log, so a pass never
// waits for a reader and a reader never waits for a pass.
#pragma once

#include <functional>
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

// Which addresses count as staying on this machine (IsLoopbackAddress).
using LoopbackRule = std::function<bool(std::string_view address)>;

// A client has this long to send its whole request (line and headers),
// counted from when a worker takes its connection up and again after each
// answer on a kept-alive one; then its connection is closed. A client that
// trickles its request holds one worker at most this long.
inline constexpr int kStatusRequestSeconds = 3;
// Workers answering requests: slow clients holding some of them leave the
// others to /healthz.
inline constexpr int kStatusThreads = 16;

class StatusServer {
 public:
  // `isLoopback` decides where a StatusToken is needed.
  explicit StatusServer(const StatusSnapshots& snapshots,
                        LoopbackRule isLoopback = IsLoopbackAddress);
  ~StatusServer();  // Stop()
  StatusServer(const StatusServer&) = delete;
  StatusServer& operator=(const StatusServer&) = delete;

  // Listens on StatusAddress:StatusPort of `settings` (read now; a change
  // needs a restart). Off the loopback only with a StatusToken; with a
  // token every route asks for it ("Authorization: Bearer" or "?token=").
  StatusListen Start(const Settings& settings);
  // Ends the listener and closes every client's connection at once, so
  // that no client holds the program's end; waits for the workers about a
  // second at most. A worker still inside a board statement then is left
  // to it (with what it uses: this object no longer owns them), which
  // only the program's end may do.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovrak
