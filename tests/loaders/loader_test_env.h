// The loaders' tests: the headquarters connection on the test server, with
// the tables the loaders write copied into a schema of this test alone (put
// first on the search path), so tests that replace whole tables or count
// log rows never meet another test's rows. Files are written as the stores
// send them (support/store_files.h).
#pragma once

#include <string>
#include <vector>

#include "db/db_test_env.h"
#include "db/pass_context.h"
#include "shell/main_model.h"

namespace tovrak::test {

class LoaderTest : public DbTest {
 protected:
  void SetUp() override { SetUpWith(Backend::Libpq); }
  void SetUpWith(Backend backend);
  void TearDown() override;

  // Writes `lines` to incoming/`name` as a store file (CP950, CR LF); returns the path.
  std::string PutFile(const std::string& name, const std::vector<std::string>& lines);
  // The same, with each "<bad>" in a line written as bytes that are no CP950 text.
  std::string PutFileWithBadBytes(const std::string& name, const std::vector<std::string>& lines);
  // The rows of `sql`, each as its values joined with "|" (NULL as "NULL").
  std::vector<std::string> Rows(const std::string& sql);
  long Count(const std::string& sql);
  void Exec(const std::string& sql);
  // The error log as UTF-8 text ("" when there is none).
  std::string ErrLog();
  std::string TraceLog();
  // A context over the model's settings as they are now.
  PassContext& Ctx() { return CtxOf(state.settings); }

  ServiceState state;
  MainModel model{state};
  std::string incoming;  // the incoming directory
  std::string schema;    // this test's schema
};

}  // namespace tovrak::test
