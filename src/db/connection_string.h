// Connection strings of the form "key=value;key=value;": reading them,
// building them safely and showing them without the password.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrak {

struct ConnAttribute {
  std::string key;    // as written, blanks trimmed
  std::string value;  // unquoted: {..} with "}}", or "..."/'...' with doubled quotes
  size_t valueBegin = 0, valueEnd = 0;  // the value as written, quotes included
};

// Splits a connection string into its attributes. A value may be enclosed in
// braces (ODBC) or in double or single quotes (OLE DB), so that it can hold
// ";". Pieces without "=" are ignored. nullopt when a quoted value is not
// closed.
std::optional<std::vector<ConnAttribute>> ParseConnectionString(std::string_view text);

// The value of `key` (compared without regard to case), nullopt when absent.
std::optional<std::string> FindAttribute(const std::vector<ConnAttribute>& attrs,
                                         std::string_view key);

// True when `value` can be pasted into a connection string as it is: not
// empty and free of ";", "=", braces, quotes and control characters. Host
// names, database names (a store's CompNo) and user names must pass this;
// the callers refuse anything else rather than paste it.
bool IsPlainAttributeValue(std::string_view value);

// A value (a password) in ODBC form: unchanged when plain, else in braces
// with every "}" doubled.
std::string OdbcQuote(std::string_view value);
// The same in OLE DB form: unchanged when plain, else in double quotes with
// every double quote doubled.
std::string OleDbQuote(std::string_view value);

// The string with the value of every password attribute (PWD, Password)
// replaced by "****": the form that may be shown or logged.
std::string MaskPassword(std::string_view text);

// Replaces by "****" each occurrence of `secret` in `text` that stands as a
// value of its own, with no letter or digit right before or after it
// (nothing when the secret is empty). Used on the error of a failed
// connection, where the server or driver may quote the attributes it was
// given; a statement's error never holds the password and is left alone.
std::string ScrubSecret(std::string text, std::string_view secret);

}  // namespace tovrak
