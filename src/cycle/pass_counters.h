// What the receive passes handled since start-up, for the service's
// metrics: files by kind and outcome, rows loaded, the last success.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace tovrak {

struct PassCounters {
  // Files handled, keyed by (kind, outcome): kind "PO", "PT", "SE", "CUST",
  // "PC", "TC", "STOREMENU"; outcome "ok", "failed" or "skipped" (the
  // customer file already converted, a menu not newer). Only what a pass
  // handled counts; a file left waiting counts when it is handled.
  std::map<std::pair<std::string, std::string>, long> files;
  // Data rows written into the headquarters database by files that
  // committed, by kind.
  std::map<std::string, long> rows;
  std::string lastImportOk;  // "YYYY/MM/DD HH:MM:SS" of the last file imported; empty: none yet
};

}  // namespace tovrak
