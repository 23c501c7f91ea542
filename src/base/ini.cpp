#include "base/ini.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "base/cp950.h"
#include "base/file_system.h"
#include "base/logs.h"
#include "base/text.h"

namespace tovrak {

namespace {

constexpr size_t kMaxValueBytes = 127;  // a 128-byte buffer with its NUL

// One physical line of the file, kept as raw CP950 bytes so that a write
// can put every other line back unchanged.
struct RawLine {
  std::string_view text;  // without the line end
  size_t begin = 0;       // offset of the line in the file
  size_t end = 0;         // offset after its line end
};

std::vector<RawLine> SplitLines(std::string_view bytes) {
  std::vector<RawLine> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    size_t next = nl == std::string_view::npos ? bytes.size() : nl + 1;
    size_t stop = nl == std::string_view::npos ? bytes.size() : nl;
    if (stop > pos && bytes[stop - 1] == '\r') --stop;
    lines.push_back({bytes.substr(pos, stop - pos), pos, next});
    pos = next;
  }
  return lines;
}

std::string_view TrimBlanks(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// "[name]" -> name; nullopt for any other line.
bool SectionName(std::string_view line, std::string_view& name) {
  std::string_view t = TrimBlanks(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string_view::npos) return false;
  name = TrimBlanks(t.substr(1, close - 1));
  return true;
}

// "key=value" -> key, value; false for comments and lines without "=".
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view t = TrimBlanks(line);
  if (t.empty() || t.front() == ';') return false;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimBlanks(t.substr(0, eq));
  value = TrimBlanks(t.substr(eq + 1));
  return true;
}

// Where a section and a key lie in the file.
struct Location {
  long sectionLine = -1;  // index of the "[section]" line
  long lastLine = -1;     // last non-blank line of the section
  long keyLine = -1;      // index of the key's line
  std::string_view value;
};

Location Find(const std::vector<RawLine>& lines, std::string_view section, std::string_view key) {
  Location loc;
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name;
    if (SectionName(lines[i].text, name)) {
      if (inSection) break;  // the first section of that name holds the key
      if (EqualsNoCase(name, section)) {
        inSection = true;
        loc.sectionLine = loc.lastLine = static_cast<long>(i);
      }
      continue;
    }
    if (!inSection) continue;
    if (!TrimBlanks(lines[i].text).empty()) loc.lastLine = static_cast<long>(i);
    std::string_view k, v;
    if (loc.keyLine < 0 && KeyValue(lines[i].text, k, v) && EqualsNoCase(k, key)) {
      loc.keyLine = static_cast<long>(i);
      loc.value = v;
    }
  }
  return loc;
}

// Cuts CP950 bytes to at most `max`, never inside a double-byte character.
std::string_view CutCp950(std::string_view bytes, size_t max) {
  if (bytes.size() <= max) return bytes;
  size_t i = 0;
  while (i < max) {
    size_t len = static_cast<unsigned char>(bytes[i]) >= 0x81 ? 2 : 1;
    if (i + len > max) break;
    i += len;
  }
  return bytes.substr(0, i);
}

}  // namespace

std::string ReadINI(const std::string& file, const std::string& section, const std::string& key) {
  auto bytes = ReadFileBytes(file);
  if (!bytes) return {};
  const std::string sectionBytes = ToCp950(section);
  const std::string keyBytes = ToCp950(key);
  std::vector<RawLine> lines = SplitLines(*bytes);
  Location loc = Find(lines, sectionBytes, keyBytes);
  if (loc.keyLine < 0) return {};
  std::string_view v = loc.value;
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  auto text = FromCp950(CutCp950(v, kMaxValueBytes));
  return text ? *text : std::string();
}

void WriteINI(const std::string& file, const std::string& section, const std::string& key,
              const std::string& value) {
  // Only a file read whole, or none at all, may be rewritten: a file that is
  // there but unreadable would otherwise be replaced by this one key.
  ErrorInfo readErr;
  const std::optional<std::string> read = ReadFileBytes(file, &readErr);
  if (!read && readErr.number != ENOENT) {
    readErr.description += ": " + file;
    LogError("WriteINI", readErr);
    return;
  }
  const std::string bytes = read.value_or(std::string());
  const std::string sectionBytes = ToCp950(section);
  const std::string keyBytes = ToCp950(key);
  const std::string valueBytes = ToCp950(value);
  std::vector<RawLine> lines = SplitLines(bytes);
  Location loc = Find(lines, sectionBytes, keyBytes);

  std::string out;
  if (loc.keyLine >= 0) {
    // Same key, new value; the key keeps its spelling and its line end.
    const RawLine& l = lines[loc.keyLine];
    std::string_view k, v;
    KeyValue(l.text, k, v);
    out.append(bytes, 0, l.begin);
    out.append(k).append("=").append(valueBytes);
    out.append(bytes, l.begin + l.text.size(), std::string::npos);
  } else if (loc.sectionLine >= 0) {
    // New key after the last non-blank line of the section.
    const RawLine& l = lines[loc.lastLine];
    bool terminated = l.end > l.begin + l.text.size();
    out.append(bytes, 0, l.end);
    if (!terminated) out.append("\r\n");
    out.append(keyBytes).append("=").append(valueBytes).append("\r\n");
    out.append(bytes, l.end, std::string::npos);
  } else {
    out = bytes;
    if (!out.empty() && out.back() != '\n') out.append("\r\n");
    out.append("[").append(sectionBytes).append("]\r\n");
    out.append(keyBytes).append("=").append(valueBytes).append("\r\n");
  }
  // It may hold the database's password: a new file is its owner's alone.
  WriteFileBytesAtomic(file, out, nullptr, 0600);
}

}  // namespace tovrak
