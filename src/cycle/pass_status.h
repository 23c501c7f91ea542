// What the window shows of the receive pass: when it started, the files it
// found, the file being handled. The pass writes it; the window reads it.
#pragma once

#include <string>
#include <vector>

#include "base/refused_names.h"
#include "cycle/pass_counters.h"

namespace tovrak {

// One incoming file of the pass: its name's bytes as the directory holds
// them, and its size when it was listed.
struct ListedFile {
  std::string name;
  long long size = 0;
};

struct PassStatus {
  std::string CheckTime;             // start of the pass in progress, "YYYY/MM/DD HH:MM:SS"
  std::string LastCheckTime;         // start of the last completed pass
  std::string ImportFile;            // file being handled, without extension
  std::vector<ListedFile> FileList;  // incoming files of the pass, in the order they are handled
  RefusedNames Refused;              // incoming entries refused so far, each reported once
  PassCounters counts;               // what the passes handled since start-up
};

}  // namespace tovrak
