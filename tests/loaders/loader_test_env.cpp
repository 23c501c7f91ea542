/*
 * Builds the loaders' test fixture. Each test gets an incoming directory, settings pointed at the
 * test server, and a headquarters connection of the chosen backend. It also gets a schema of its
 * own holding copies of the tables the loaders write, placed first on the search path. The helpers
 * write store files into the incoming directory, read query results as "|"-joined text, and read
 * the logs back as UTF-8.
 */
#include "loader_test_env.h"

#include <unistd.h>

#include <filesystem>

#include "base/cp950.h"
#include "base/global_settings.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "support/store_files.h"

namespace tovrak::test {

namespace {
// Each of these is created in the test schema as LIKE public.<name> INCLUDING ALL, so the copies
// keep public's columns, defaults, constraints and indexes.
const char* kPrivateTables[] = {"OCHECK",   "MATORDER", "M_SLIP",  "VCARDLOG", "MenuType",
                                "MenuItem", "Cust",     "xxPARAM", "xxAPLOG"};
}

void LoaderTest::SetUpWith(Backend backend) {
  DbTest::SetUp();
  incoming = dir / "StoreDD";
  std::filesystem::create_directory(incoming);
  state.settings.OrderDir = incoming;
  PointAtTestServer(state.settings);
  model.ShowActivityOf(activity);
  hq.slot() = Open(backend);
  SetDBType(hq.get());
  // The process id plus a per-process counter keeps schema names apart between tests of one run
  // and between runs going at once.
  static int counter = 0;
  schema = "ltest_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  // All the CREATE statements are joined and sent in one Execute.
  std::string sql = "CREATE SCHEMA " + schema + ";";
  for (const char* t : kPrivateTables)
    sql += "CREATE TABLE " + schema + "." + t + " (LIKE public." + t + " INCLUDING ALL);";
  Exec(sql);
  // Unqualified names now reach the copies first, and any other table is still found in public.
  Exec("SET search_path = " + schema + ", public");
}

void LoaderTest::TearDown() {
  try {
    // Cleanup runs only on an open connection, and a transaction a failed load left open is rolled
    // back so the DROP runs on its own.
    if (hq.get() && hq.get()->State() == adStateOpen) {
      if (hq.get()->InTransaction()) hq.get()->RollbackTrans();
      hq.get()->Execute("DROP SCHEMA " + schema + " CASCADE");
    }
  } catch (const Error& e) {
    ADD_FAILURE() << e.what();
  }
  DbTest::TearDown();
}

std::string LoaderTest::PutFile(const std::string& name, const std::vector<std::string>& lines) {
  const std::string path = incoming + "/" + name;
  WriteStoreFile(path, lines);
  return path;
}

std::string LoaderTest::PutFileWithBadBytes(const std::string& name,
                                            const std::vector<std::string>& lines) {
  const std::string path = PutFile(name, lines);
  // The loop searches from the start each time, which ends because the replacement never contains
  // "<bad>".
  std::string bytes = Slurp(path);  // "<bad>" is ASCII, so it is still there as written
  for (size_t at; (at = bytes.find("<bad>")) != std::string::npos;)
    bytes.replace(at, 5, "\x80\xff");
  Spit(path, bytes);
  return path;
}

std::vector<std::string> LoaderTest::Rows(const std::string& sql) {
  std::vector<std::string> out;
  Recordset rs = hq.get()->Execute(sql);
  for (; !rs.Eof(); rs.MoveNext()) {
    std::string row;
    // A database NULL (an empty optional) prints as "NULL".
    for (int i = 0; i < rs.FieldCount(); ++i) row += (i ? "|" : "") + rs.Value(i).value_or("NULL");
    out.push_back(row);
  }
  return out;
}

// Reads the first column of the first row as a number, and at(0) throws when the query returns no
// row.
long LoaderTest::Count(const std::string& sql) { return std::stol(Rows(sql).at(0)); }

void LoaderTest::Exec(const std::string& sql) { hq.get()->Execute(sql); }

std::string LoaderTest::ErrLog() {
  // A log that does not decode as CP950 comes back as "<not CP950>".
  return FromCp950(Slurp(GlobalSettings.ErrFile)).value_or("<not CP950>");
}
std::string LoaderTest::TraceLog() {
  return FromCp950(Slurp(GlobalSettings.LogFile)).value_or("<not CP950>");
}

}  // namespace tovrak::test
