// The variables of one pass of the receive cycle. Each kind's handling works
// on them: it reads `name`, sets `message` (logged by the pass after the
// file) and may set the others. All start empty at the beginning of a pass;
// `message` and `storeID` carry over from one file to the next.
#pragma once

#include <string>

namespace tovrak {

struct PassVars {
  std::string message;       // outcome of the file being handled
  std::string name;          // file name from the list; the full path for a daily data file
  std::string storeID;       // from ImportOrder or a daily data file's name
  std::string orderNo;       // from ImportOrder, for the delivery plan
  std::string bizDate;       // business date of a daily data file
  std::string fileDate;      // FILEDATE of the store menu file
  std::string ftpUpdateDir;  // FTP download directory with a trailing separator; empty: none
};

}  // namespace tovrak
