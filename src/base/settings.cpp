#include "base/settings.h"

#include "base/global_settings.h"
#include "base/ini.h"
#include "base/text.h"

namespace tovrak {

namespace {

using DK = DefaultKind;
using N = Normalise;
using W = StartWrite;

constexpr SettingDefault Fixed(std::string_view text) { return {DK::Text, text, {}}; }
constexpr SettingDefault Computed(DefaultKind kind) { return {kind, {}, {}}; }
constexpr SettingDefault None() { return Fixed({}); }
constexpr bool kWindow = true;  // edited in the "設定" tab
constexpr bool kFileOnly = false;

// Every key the program reads, in the order a start-up reads and writes them.
// Sections are spelt as the program writes them; the reader ignores case.
// clang-format off
constexpr SettingKey kTable[] = {
    // section key               default                              normalise      at start       edited      field
    // The service's own settings, shown and changed in the "設定" tab.
    {"Param",  "HideForm",       Fixed("N"),                          N::YesNo,      W::Never,      kWindow,    &Settings::HideForm},
    {"PARAM",  "CheckInterval",  Fixed("5"),                          N::Number,     W::Always,     kWindow,    &Settings::CheckInterval},
    {"Param",  "DataSource",     Computed(DK::ComputerName),          N::UpperCase,  W::IfMissing,  kWindow,    &Settings::DataSource},
    // The FTP server's incoming directory on this platform.
    {"Param",  "OrderDir",       Fixed("/srv/FTPDir/StoreDD"),        N::AsWritten,  W::IfMissing,  kWindow,    &Settings::OrderDir},
    {"Param",  "DBProvider",     Fixed("POSTGRES"),                   N::UpperCase,  W::IfMissing,  kWindow,    &Settings::DBProvider},
    // The login: read only, never written back.
    {"Param",  "DBPort",         {DK::ProviderPort, "5432", "1433"},  N::AsWritten,  W::Never,      kFileOnly,  &Settings::DBPort},
    {"Param",  "DBUser",         Fixed("KBHX"),                       N::AsWritten,  W::Never,      kFileOnly,  &Settings::DBUser},
    {"Param",  "DBPassword",     Fixed("6039"),                       N::AsWritten,  W::Never,      kFileOnly,  &Settings::DBPassword},
    {"Param",  "SQLDriver",      Fixed("FreeTDS"),                    N::AsWritten,  W::Never,      kFileOnly,  &Settings::SQLDriver},
    // Read only: how long a statement may wait before it fails; 0: no limit.
    {"Param",  "DBCommandTimeout", Fixed("600"),                      N::AsWritten,  W::Never,      kFileOnly,  &Settings::DBCommandTimeout},
    // Read only: how long a lease holder may stay silent; empty: computed.
    {"Param",  "LeaseTimeout",   None(),                              N::Trimmed,    W::Never,      kFileOnly,  &Settings::LeaseTimeout},
    // Read only, at start-up: where the status page listens ("0": nowhere)
    // and the token its readers must show (required off the loopback).
    {"Param",  "StatusAddress",  Fixed("127.0.0.1"),                  N::Trimmed,    W::Never,      kFileOnly,  &Settings::StatusAddress},
    {"Param",  "StatusPort",     Fixed("8280"),                       N::Trimmed,    W::Never,      kFileOnly,  &Settings::StatusPort},
    {"Param",  "StatusToken",    None(),                              N::Trimmed,    W::Never,      kFileOnly,  &Settings::StatusToken},
    // Read as written, unchecked; the default is not written.
    {"PARAM",  "POTime",         Fixed("08:00"),                      N::AsWritten,  W::Never,      kWindow,    &Settings::POTime},
    // Read only: "HH:MM" (or HHMM) by which every store's order is expected
    // on the board; empty: none. A store may have its own in StoreDueTime.
    {"PARAM",  "OrderDueTime",   None(),                              N::Trimmed,    W::Never,      kFileOnly,  &Settings::OrderDueTime},
    {"Param",  "FTPRoot",        None(),                              N::Trimmed,    W::Never,      kWindow,    &Settings::FTPRoot},
    // Not read from the file: the FTP server's backup directory on this platform.
    {"",       "CustBakDir",     Fixed("/srv/FTPDir/CustBak"),        N::AsWritten,  W::Never,      kFileOnly,  &Settings::CustBakDir},

    // The general keys, read only. A fixed user id is used as written; the
    // login name is cut to 20 characters.
    {"PARAM",  "CustName",       None(),                              N::AsWritten,  W::Never,      kFileOnly,  &Settings::CustName},
    {"PARAM",  "CorpName",       None(),                              N::AsWritten,  W::Never,      kFileOnly,  &Settings::CorpName},
    {"PARAM",  "Calendar",       Fixed("YYYY/MM/DD"),                 N::AsWritten,  W::Never,      kFileOnly,  &Settings::Calendar},
    {"PARAM",  "DateSep",        Fixed("/"),                          N::AsWritten,  W::Never,      kFileOnly,  &Settings::DateSep},
    {"PARAM",  "LogoFile",       None(),                              N::AsWritten,  W::Never,      kFileOnly,  &Settings::LogoFile},
    {"PARAM",  "DefUserID",      Computed(DK::LoginName),             N::AsWritten,  W::Never,      kFileOnly,  &Settings::DefUserID},
    {"PARAM",  "AmtFmt",         Fixed("#,##0"),                      N::AsWritten,  W::Never,      kFileOnly,  &Settings::AmtFmt},
    {"PARAM",  "CaptionFile",    None(),                              N::AsWritten,  W::Never,      kFileOnly,  &Settings::CaptionFile},
};
// clang-format on

std::string Normalised(Normalise n, const std::string& read) {
  switch (n) {
    case N::AsWritten:
      return read;
    case N::Trimmed:
      return Trim(read);
    case N::UpperCase:
      return UCase(read);
    case N::Number: {
      const double v = Val(read);
      return v == 0 ? std::string() : NumberText(v);
    }
    case N::YesNo:
      if (read.empty()) return {};
      return UCase(read) == "Y" ? "Y" : "N";
  }
  return read;
}

std::string DefaultValue(const SettingDefault& d) {
  switch (d.kind) {
    case DK::Text:
      return std::string(d.text);
    case DK::ComputerName:
      return GetPCName();
    case DK::LoginName:
      return LeftChars(GetLoginName(), 20);
    case DK::ProviderPort:
      return {};  // resolved at use: the provider may change meanwhile
  }
  return {};
}

void Assign(Settings& s, const SettingKey& e, std::string value) {
  if (e.field.text)
    s.*e.field.text = std::move(value);
  else if (e.field.flag)
    s.*e.field.flag = value == "Y";
}

Settings Load(const std::string& iniFile, bool writeBack) {
  Settings s;
  for (const SettingKey& e : kTable) {
    const std::string read =
        e.fromFile() ? ReadINI(iniFile, std::string(e.section), std::string(e.key)) : std::string();
    std::string value = Normalised(e.normalise, read);
    const bool missing = value.empty();
    if (missing) value = DefaultValue(e.def);
    if (writeBack && (e.atStart == W::Always || (e.atStart == W::IfMissing && missing)))
      WriteINI(iniFile, std::string(e.section), std::string(e.key), value);
    Assign(s, e, std::move(value));
  }
  return s;
}

}  // namespace

std::span<const SettingKey> SettingsTable() { return kTable; }

const SettingKey* FindSetting(std::string_view key) {
  for (const SettingKey& e : kTable)
    if (e.key == key) return &e;
  return nullptr;
}

std::string_view FixedDefault(std::string_view key) {
  const SettingKey* e = FindSetting(key);
  return e && e->def.kind == DK::Text ? e->def.text : std::string_view();
}

std::string SettingValue(const SettingKey& entry, const std::string& read) {
  std::string value = Normalised(entry.normalise, read);
  return value.empty() ? DefaultValue(entry.def) : value;
}

Settings ReadSettings(const std::string& iniFile) { return Load(iniFile, false); }

Settings LoadSettings(const std::string& iniFile) { return Load(iniFile, true); }

bool WriteSetting(const std::string& iniFile, std::string_view key, const std::string& value) {
  const SettingKey* e = FindSetting(key);
  if (!e || !e->fromFile() || !e->written()) return false;
  WriteINI(iniFile, std::string(e->section), std::string(e->key), value);
  return true;
}

int Settings::DBPortNumber() const {
  const int set = static_cast<int>(Val(DBPort));
  if (set > 0) return set;
  const SettingDefault& d = FindSetting("DBPort")->def;
  return static_cast<int>(Val(DBProvider == "SQL" ? d.sqlText : d.text));
}

int Settings::DBCommandTimeoutSeconds() const {
  const std::string text = Trim(DBCommandTimeout);
  const std::string_view fallback = FixedDefault("DBCommandTimeout");
  const bool number = !text.empty() && text[0] >= '0' && text[0] <= '9';
  const double seconds = Val(number ? text : std::string(fallback));
  // Beyond about 24 days the limit in milliseconds would not fit a statement setting.
  constexpr double kMax = 2000000;
  return static_cast<int>(seconds > kMax ? kMax : seconds);
}

int Settings::LeaseTimeoutSeconds() const {
  constexpr int kFloor = 15;
  const double set = Val(LeaseTimeout);
  if (set >= 1) return set > 86400 ? 86400 : static_cast<int>(set);
  const double interval = Val(CheckInterval);
  const double computed = 3 * (interval > 0 ? interval : 0);
  return computed > kFloor ? (computed > 86400 ? 86400 : static_cast<int>(computed)) : kFloor;
}

}  // namespace tovrak
