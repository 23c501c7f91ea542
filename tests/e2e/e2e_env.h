// What the end-to-end and fault tests share: connections to the test
// server, business days no other test uses, the demo file generator, and
// the lines of their store files, from the templates of tests/fixtures
// (written by support/store_files.h, CP950 with CR LF).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"

namespace tovrak::test {

// A connection (libpq) to database `db` of the server on `port`
// (default: the test server); fails the test when it does not open.
std::unique_ptr<Connection> OpenDatabase(const std::string& db, const std::string& port = "");
// The first column of the first row, as text ("<null>", "<none>").
std::string Scalar(Connection& conn, const std::string& sql);
long Count(Connection& conn, const std::string& sql);

// A calendar day far from any other test's data, different for each
// `salt` and test process, with the neighbouring days.
struct Day {
  std::string iso;      // 2071-03-05
  std::string slashed;  // 2071/03/05
  std::string digits;   // 20710305
  std::string yymmdd;   // 710305
};
Day UniqueDay(int salt, int offsetDays = 0);

// Runs scripts/demo_files.py with `args`; its standard output.
std::string RunDemoFiles(const std::string& args);

// A name no other test process uses, short enough for order numbers and
// store ids ("<stem><pid><n>").
std::string ShortUnique(const std::string& stem);

// The lines of a headquarters order (no store database) with one header
// and the given item names, quantities 1, 2, 3, ... (template hq_order.txt:
// the header on line 3, the items from line 6 on).
std::vector<std::string> OrderLines(const std::string& orderNo, const std::string& storeID,
                                    const std::vector<std::string>& items);
// The lines of a daily data file: `rows` OCHECK rows of the store and day
// whose CheckNo begin with `tag` (template daily_checks.txt: the rows from
// line 3 on).
std::vector<std::string> DailyLines(const std::string& storeID, const Day& day, long rows,
                                    const std::string& tag);
// Writes the daily data file of DailyLines(storeID, day, rows, "S") into
// `incoming` as an upload ends: under a hidden name, then renamed into
// place, so that no pass sees it half written. Its file name.
std::string DropDailyFile(const std::string& incoming, const std::string& storeID, const Day& day,
                          long rows);
// The "資料轉入" rows of xxAPLOG whose message ends with `fileName`.
long ImportLogRows(Connection& hq, const std::string& fileName);

// Removes, when it goes out of scope, the stores a test added to Store and
// their orders (PO_H, PO_I): every store id LIKE `like` (an SQL literal).
struct StoresCleanup {
  Connection& hq;
  std::string like;
  ~StoresCleanup() {
    for (const char* t : {"Store", "PO_I", "PO_H"})
      hq.Execute(std::string("DELETE FROM ") + t + " WHERE StoreID LIKE " + like);
  }
};

}  // namespace tovrak::test
