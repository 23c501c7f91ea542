// What the window shows of the receive pass: when it started, the files it
// found, the file being handled. The pass writes it; the window reads it.
#pragma once

#include <string>

#include "base/grid.h"
#include "base/refused_names.h"

namespace tovrak {

struct PassStatus {
  PassStatus() { FileList.Reset(2, 0); }

  std::string CheckTime;      // start of the pass in progress, "YYYY/MM/DD HH:MM:SS"
  std::string LastCheckTime;  // start of the last completed pass
  std::string ImportFile;     // file being handled, without extension
  Grid FileList;              // incoming files of the pass: name, size
  RefusedNames Refused;       // incoming entries refused so far, each reported once
};

}  // namespace tovrak
