/*
 * Starts a PostgreSQL cluster for one test by running pg-start.sh and reading its directory and
 * port from the script's `export` lines. Stop and Start then drive the server with pg_ctl on that
 * directory, and the destructor hands the directory to pg-stop.sh.
 */
#include "private_cluster.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tovrak::test {

namespace {

// Returns the command's whole standard output. It is empty when popen fails, and the exit status
// is ignored.
std::string Run(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The value of `export NAME='value'` in the output of pg-start.sh.
std::string Exported(const std::string& env, const std::string& name) {
  std::istringstream lines(env);
  const std::string prefix = "export " + name + "='";
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(prefix) && line.ends_with("'"))
      return line.substr(prefix.size(), line.size() - prefix.size() - 1);
  // No matching line gives "", which leaves ok() false.
  return "";
}

}  // namespace

PrivateCluster::PrivateCluster() {
  const std::string env = Run("bash '" TOVRAK_SOURCE_DIR "/scripts/pg-start.sh'");
  dir_ = Exported(env, "TOVRAK_PG_DIR");
  port_ = Exported(env, "TOVRAK_TEST_PGPORT");
}

PrivateCluster::~PrivateCluster() {
  // Only a cluster whose start reported a directory is removed.
  if (!dir_.empty())
    std::system(("bash '" TOVRAK_SOURCE_DIR "/scripts/pg-stop.sh' '" + dir_ + "'").c_str());
}

bool PrivateCluster::PgCtl(const std::string& args) const {
  // As pg-start.sh runs it: as the server's user when we are root, from a
  // directory that user may enter.
  const std::string runAs = ::geteuid() == 0 ? "runuser -u postgres -- " : "";
  const std::string cmd = "cd '" + dir_ + "' && " + runAs +
                          "/usr/lib/postgresql/15/bin/pg_ctl -D '" + dir_ + "/data' -l '" + dir_ +
                          "/server.log' -w -t 60 " + args + " >/dev/null 2>&1";
  // `-w -t 60` makes pg_ctl wait up to 60 seconds for the stop or start to finish. True only when
  // it exits with 0.
  return std::system(cmd.c_str()) == 0;
}

bool PrivateCluster::Stop() { return PgCtl("-m fast stop"); }

bool PrivateCluster::Start() {
  return PgCtl("-o '-p " + port_ + " -k " + dir_ +
               " -c listen_addresses=127.0.0.1 -c fsync=off' start");
}

}  // namespace tovrak::test
