// A libpq connection of the benchmarks in pipeline mode: statements are
// queued, a sync closes each group the server answers together, and Drain
// reads every answer of what was sent. Nothing is sent twice and nothing
// is rolled back: any refusal ends the benchmark with the statement.
#pragma once

#include <libpq-fe.h>

#include <deque>
#include <string>
#include <unordered_map>

#include "literal_params.h"

namespace tovrak::bench {

// Opens `database` on the benchmark server (127.0.0.1, TOVRAK_TEST_PGPORT)
// as the service's login; ends the benchmark when it cannot. The caller
// owns the connection (PQfinish).
PGconn* OpenBenchDatabase(const std::string& database);

class PipelineConn {
 public:
  // Opens `database` as OpenBenchDatabase does, in pipeline mode.
  explicit PipelineConn(const std::string& database);
  ~PipelineConn();
  PipelineConn(const PipelineConn&) = delete;
  PipelineConn& operator=(const PipelineConn&) = delete;

  // Queues a statement as text (no parameters). `sql` must outlive Drain.
  void Send(const std::string& sql);
  // Queues `st` as a prepared statement, prepared first when this
  // connection has not prepared its text with these types yet.
  void SendPrepared(const ParamStatement& st);
  // Ends a group: the server answers it, and commits it when it was no
  // explicit transaction.
  void Sync();
  // Reads the answers of everything queued; ends the benchmark on a refusal.
  void Drain();

  // Outside pipeline mode: the first column of the first row of `sql`.
  long QueryLong(const std::string& sql);
  PGconn* get() { return conn_; }

 private:
  struct Expected {
    bool sync;
    const std::string* sql;  // for the message of a refusal
  };
  PGconn* conn_ = nullptr;
  std::deque<Expected> expected_;
  std::unordered_map<std::string, std::string> prepared_;  // key -> statement name
};

}  // namespace tovrak::bench
