/*
 * Every Send, SendPrepared and Sync pushes one Expected entry in the order its request went out,
 * and Drain pops them in that same order, matching each entry to the next libpq result. A first
 * SendPrepared of a text queues two entries, one for the prepare and one for the execution; later
 * ones queue one. The prepared map and the queue are the state shared by these methods, and Drain
 * must run before QueryLong, which needs the queue empty because it leaves pipeline mode for a
 * single PQexec and then enters it again.
 */
#include "pg_pipeline.h"

#include <cstdlib>
#include <vector>

#include "bench_env.h"

namespace tovrak::bench {

PGconn* OpenBenchDatabase(const std::string& database) {
  const std::string port = Port();
  const char* keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", nullptr};
  const char* values[] = {"127.0.0.1", port.c_str(), database.c_str(), "KBHX",
                          "6039",      "UTF8",       nullptr};
  // The fifth argument 0 means dbname is taken as a plain database name, not expanded as a
  // connection string.
  PGconn* conn = PQconnectdbParams(keys, values, 0);
  if (PQstatus(conn) != CONNECTION_OK)
    Fail("libpq: cannot open " + database + ": " + PQerrorMessage(conn));
  // The server's notices ("does not exist, skipping") would break the table.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return conn;
}

PipelineConn::PipelineConn(const std::string& database) : conn_(OpenBenchDatabase(database)) {
  // Pipeline mode is entered once here and kept; only QueryLong leaves it, briefly.
  if (PQenterPipelineMode(conn_) != 1) Fail("pipeline: no pipeline mode on " + database);
}

PipelineConn::~PipelineConn() { PQfinish(conn_); }

void PipelineConn::Send(const std::string& sql) {
  if (PQsendQueryParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
    Fail("pipeline: cannot send " + sql.substr(0, 200) + ": " + PQerrorMessage(conn_));
  // Only the address of the caller's string is kept; it is read only to build the message when the
  // answer is a refusal.
  expected_.push_back({false, &sql});
}

void PipelineConn::SendPrepared(const ParamStatement& st) {
  const std::string key = st.Key();
  auto found = prepared_.find(key);
  if (found == prepared_.end()) {
    // Names follow the map's size, so the first distinct key on a connection becomes bound1 and
    // the second bound2; entries are never removed, so no name repeats on one connection.
    const std::string name = "bound" + std::to_string(prepared_.size() + 1);
    if (PQsendPrepare(conn_, name.c_str(), st.text.c_str(), static_cast<int>(st.types.size()),
                      st.types.data()) != 1)
      Fail("pipeline: cannot prepare " + st.text.substr(0, 200) + ": " + PQerrorMessage(conn_));
    // The prepare gets its own answer from the server, so it takes its own entry, ahead of the
    // execution's.
    expected_.push_back({false, &st.text});
    found = prepared_.emplace(key, name).first;
  }
  std::vector<const char*> values;
  values.reserve(st.values.size());
  // No lengths or formats are passed, so each value goes as text and is read up to its terminating
  // NUL.
  for (const std::string& v : st.values) values.push_back(v.c_str());
  if (PQsendQueryPrepared(conn_, found->second.c_str(), static_cast<int>(values.size()),
                          values.data(), nullptr, nullptr, 0) != 1)
    Fail("pipeline: cannot send " + st.text.substr(0, 200) + ": " + PQerrorMessage(conn_));
  expected_.push_back({false, &st.text});
}

void PipelineConn::Sync() {
  if (PQpipelineSync(conn_) != 1)
    Fail(std::string("pipeline: sync failed: ") + PQerrorMessage(conn_));
  expected_.push_back({true, nullptr});
}

void PipelineConn::Drain() {
  while (!expected_.empty()) {
    // The entry is copied before it is popped, so the message can still use it after the pop.
    const Expected next = expected_.front();
    expected_.pop_front();
    PGresult* res = PQgetResult(conn_);
    if (!res) Fail(std::string("pipeline: answer missing: ") + PQerrorMessage(conn_));
    const ExecStatusType status = PQresultStatus(res);
    const std::string error = PQresultErrorMessage(res);
    PQclear(res);
    if (next.sync) {
      // A sync's answer is a single PGRES_PIPELINE_SYNC result with no trailing null, which is why
      // it skips the extra PQgetResult below.
      if (status != PGRES_PIPELINE_SYNC) Fail("pipeline: a sync answered with " + error);
      continue;
    }
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      Fail("pipeline: refused: " + next.sql->substr(0, 300) + ": " + error);
    // A statement's answer ends with a null result.
    if (PGresult* extra = PQgetResult(conn_)) {
      PQclear(extra);
      Fail("pipeline: more than one answer to " + next.sql->substr(0, 200));
    }
  }
}

long PipelineConn::QueryLong(const std::string& sql) {
  if (!expected_.empty()) Fail("pipeline: QueryLong with answers unread");
  // PQexitPipelineMode refuses while results are still pending, so the check above reports the
  // more direct cause first.
  if (PQexitPipelineMode(conn_) != 1)
    Fail(std::string("pipeline: cannot leave pipeline mode: ") + PQerrorMessage(conn_));
  PGresult* res = PQexec(conn_, sql.c_str());
  if (PQresultStatus(res) != PGRES_TUPLES_OK) {
    const std::string error = PQresultErrorMessage(res);
    PQclear(res);
    Fail(sql + ": " + error);
  }
  // No rows gives 0, and a NULL value comes back from PQgetvalue as an empty string, which atol
  // also turns into 0; a count of 42 returns 42.
  const long n = PQntuples(res) > 0 ? std::atol(PQgetvalue(res, 0, 0)) : 0;
  PQclear(res);
  if (PQenterPipelineMode(conn_) != 1) Fail("pipeline: no pipeline mode again");
  return n;
}

}  // namespace tovrak::bench
