// The program's settings: one table of every key it reads from its INI file
// (section, key, default, when it is written back, how it is normalised),
// loaded once at start-up into a typed record. A receive pass works on a
// copy taken when it starts, so an edit in the window counts from the next
// pass on. This table is the only place where a default stands.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tovrak {

// The fixed text default of `key` (empty for a key whose default is
// computed or empty, or that is not in the table).
std::string_view FixedDefault(std::string_view key);

// The live values, named by their INI keys.
struct Settings {
  // Section "Param": the service's own settings.
  std::string CheckInterval;  // seconds between passes, as text ("5")
  std::string DataSource;     // headquarters host, upper-cased
  std::string OrderDir;       // incoming directory, as written (paths are case-sensitive)
  std::string FTPRoot;        // root of the stores' FTP area; empty: none
  std::string POTime;         // "HH:MM" of the daily transfer; empty: none
  std::string OrderDueTime;   // "HH:MM" the store board expects each order by; empty: none
  bool HideForm = false;      // minimise into the tray
  std::string DBProvider;     // "SQL" or "POSTGRES" (other text only from the file)
  std::string DBPort;         // as written; empty: the provider's default
  // The login holds its defaults even in a record never loaded, so that a
  // connection opened from it logs in as the service.
  std::string DBUser{FixedDefault("DBUser")};
  std::string DBPassword{FixedDefault("DBPassword")};  // never logged, shown or written back
  std::string SQLDriver{FixedDefault("SQLDriver")};    // ODBC driver for SQL Server
  // Seconds a statement may run or wait for a lock, as written.
  std::string DBCommandTimeout{FixedDefault("DBCommandTimeout")};
  // Seconds without a sign of life from the lease holder after which a
  // standby ends the holder's session and takes over; empty: computed.
  std::string LeaseTimeout;
  // The status page: the address and port it listens on ("0": no page),
  // and the token a reader must show; read at start-up only. The token is
  // a secret: never logged, shown or written back.
  std::string StatusAddress;
  std::string StatusPort;
  std::string StatusToken;

  // Section "PARAM": the general keys (InitGlobal copies them into GlobalSettings).
  std::string CustName;  // customer name shown in message windows
  std::string CorpName;
  std::string Calendar;  // date display form
  std::string DateSep;   // separator of the named date forms
  std::string LogoFile;
  std::string DefUserID;  // user column of the application log
  std::string AmtFmt;
  std::string CaptionFile;

  // Not read from the file: the customer file's backup directory.
  std::string CustBakDir;

  // DBPort when set, else the table's default port of the provider.
  int DBPortNumber() const;
  // DBCommandTimeout's leading number (0: no limit); the table's default
  // when it holds none.
  int DBCommandTimeoutSeconds() const;
  // LeaseTimeout's leading number; without one, three check intervals but
  // never less than 15 seconds (the holder proves life every second). The
  // lease raises a value below its floor (kLeaseTimeoutFloorSeconds).
  int LeaseTimeoutSeconds() const;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// When the program itself writes a key at start-up.
enum class StartWrite {
  Never,
  IfMissing,  // a missing (or empty) key gets its default written
  Always,     // the normalised value is written at every start
};

// How the text read from the file becomes the value.
enum class Normalise {
  AsWritten,  // kept exactly (a directory: paths are case-sensitive here)
  Trimmed,    // surrounding spaces removed
  UpperCase,  // host names, the provider
  Number,     // the leading number as text; no number or 0 counts as missing
  YesNo,      // "Y" in any case is "Y", any other text "N"
};

// What a missing key takes.
enum class DefaultKind {
  Text,          // `text` (possibly empty)
  ComputerName,  // the computer's host name
  LoginName,     // the login name of the process owner, first 20 characters
  ProviderPort,  // the record keeps the key empty; DBPortNumber() gives
                 // `sqlText` for provider "SQL" and `text` for any other
};

struct SettingDefault {
  DefaultKind kind;
  std::string_view text;
  std::string_view sqlText;  // ProviderPort only
};

// The record's field of a key: its text, or a yes/no flag ("Y" is true).
struct SettingField {
  constexpr SettingField(std::string Settings::*t) : text(t) {}
  constexpr SettingField(bool Settings::*f) : flag(f) {}
  std::string Settings::*text = nullptr;
  bool Settings::*flag = nullptr;
};

struct SettingKey {
  std::string_view section;  // as the program writes it; empty: not read from the file
  std::string_view key;
  SettingDefault def;
  Normalise normalise;
  StartWrite atStart;
  bool editedInWindow;  // the "設定" tab writes it when changed
  SettingField field;

  bool fromFile() const { return !section.empty(); }
  bool written() const { return atStart != StartWrite::Never || editedInWindow; }
};

// Every key, in the order a start-up reads and writes them (a first start
// writes CheckInterval, DataSource, OrderDir, DBProvider in this order).
std::span<const SettingKey> SettingsTable();
// The entry of `key` (exact spelling), or null.
const SettingKey* FindSetting(std::string_view key);

// The value a key takes from `read`, the text the INI reader gave: the
// normalised text, or the key's default when that is empty (a 0 for a
// number). A computed default is computed at the call.
std::string SettingValue(const SettingKey& entry, const std::string& read);

// Reads every key of `iniFile` (through ReadINI) into a record; writes
// nothing. A missing file gives every default.
Settings ReadSettings(const std::string& iniFile);

// The window's start-up load: ReadSettings, then the write-backs of a start
// in table order. A missing or empty key with StartWrite::IfMissing gets its
// default written (a first start writes exactly CheckInterval, DataSource,
// OrderDir and DBProvider); a StartWrite::Always key gets its normalised
// value written. Failed writes are not reported (see WriteINI).
Settings LoadSettings(const std::string& iniFile);

// Writes `value` exactly as given (no normalising) under `key` in the key's
// own section of `iniFile`. False, and nothing written, for a key the
// program never writes (the login, the general keys) or one not in the
// table. True says the write was attempted; its outcome is not reported.
bool WriteSetting(const std::string& iniFile, std::string_view key, const std::string& value);

}  // namespace tovrak
