// The program's settings: one table of every key it reads from its INI file
// (section, key, default, when it is written back, how it is normalised),
// loaded once at start-up into a typed record. A receive pass works on a
// copy taken when it starts, so an edit in the window counts from the next
// pass on. This table is the only place where a default stands.
#pragma once

#include <string>

namespace tovrak {

// The live values, named by their INI keys.
struct Settings {
  // Section "Param".
  std::string CheckInterval;  // seconds between passes, as text ("5")
  std::string DataSource;     // headquarters host, upper-cased
  std::string OrderDir;       // incoming directory, as written (paths are case-sensitive)
  std::string FTPRoot;        // root of the stores' FTP area; empty: none
  std::string POTime;         // "HH:MM" of the daily transfer; empty: none
  bool HideForm = false;      // minimise into the tray
  std::string DBProvider;     // "SQL" or "POSTGRES" (other text only from the file)
  std::string DBPort;         // as written; empty: the provider's default
  std::string DBUser;
  std::string DBPassword;     // never logged, shown or written back
  std::string SQLDriver;      // ODBC driver for SQL Server

  // Not read from the file: the customer file's backup directory.
  std::string CustBakDir;

  // DBPort when set, else 1433 for "SQL" and 5432 otherwise.
  int DBPortNumber() const;
};

}  // namespace tovrak
