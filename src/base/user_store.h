// The per-user settings store: text values addressed by application,
// section and key, kept in $XDG_CONFIG_HOME/<application>/settings.ini
// (~/.config when XDG_CONFIG_HOME is unset).
#pragma once

#include <string>

namespace tovrak {

// The stored value, or empty text when there is none.
std::string GetSetting(const std::string& app, const std::string& section, const std::string& key);
// Stores `value`, creating the directory and file as needed. Returns false
// when it could not be written.
bool SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                 const std::string& value);

// The file that holds `app`'s settings.
std::string SettingsFileOf(const std::string& app);

}  // namespace tovrak
