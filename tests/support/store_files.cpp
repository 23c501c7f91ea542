/*
 * Builds store-file bytes and fills template lines for tests. FillTemplate reads a template under
 * the fixtures folder and decodes it from CP950. It splits the text on CR LF and passes the lines
 * to FillPlaceholders. FillPlaceholders finds each line's {NAME} marks with PlaceholdersOf, checks
 * every name against the single values and the row lists, and writes each line once per row
 * through Filled. The result is UTF-8 lines; StoreFileBytes turns such lines back into CP950 bytes
 * ended by CR LF, and WriteStoreFile writes those bytes to a file.
 */
#include "support/store_files.h"

#include <fstream>
#include <stdexcept>

#include "base/cp950.h"
#include "support/test_env.h"

namespace tovrak::test {

namespace {

// Only uppercase ASCII letters, digits and underscore form a name, so "{name}" in lower case stays
// plain text.
bool IsNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

struct Placeholder {
  size_t at, size;  // of "{NAME}" in the line
  std::string name;
};

std::vector<Placeholder> PlaceholdersOf(const std::string& line) {
  std::vector<Placeholder> found;
  // Each '{' is tried in turn, resuming one past it: in "{{A}" the first brace fails and the
  // second yields the placeholder A.
  for (size_t open = line.find('{'); open != std::string::npos; open = line.find('{', open + 1)) {
    size_t end = open + 1;
    while (end < line.size() && IsNameChar(line[end])) ++end;
    // An empty name, a line ending inside the name, or any other closing character leaves the
    // brace as text; "{A B}" gives no placeholder.
    if (end == open + 1 || end == line.size() || line[end] != '}')
      continue;  // no placeholder: text
    // The size covers both braces: for "x{AB}", open is 1 and end is 4, so at is 1, size is 4 and
    // name is "AB".
    found.push_back({open, end + 1 - open, line.substr(open + 1, end - open - 1)});
  }
  return found;
}

// `line` with its placeholders replaced, row placeholders by their value `row`.
std::string Filled(const std::string& line, const std::vector<Placeholder>& marks,
                   const TemplateValues& values, const TemplateRows& rows, size_t row) {
  std::string out;
  size_t from = 0;
  for (const Placeholder& p : marks) {
    // The marks come left to right and never overlap, so p.at is never before from.
    out.append(line, from, p.at - from);
    auto one = values.find(p.name);
    // A single value is used when there is one. Otherwise the name is a row name that
    // FillPlaceholders has already checked, so rows.at finds it and row is within its list.
    out += one != values.end() ? one->second : rows.at(p.name)[row];
    from = p.at + p.size;
  }
  out.append(line, from, std::string::npos);
  return out;
}

}  // namespace

std::string StoreFileBytes(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  std::string bytes = ToCp950(text);
  // Each line is checked on its own only after the whole text fails its round trip, so the error
  // names the first line CP950 cannot carry.
  if (FromCp950(bytes) != text) {
    for (const std::string& line : lines)
      if (FromCp950(ToCp950(line)) != line) throw std::runtime_error("not CP950 text: " + line);
  }
  return bytes;
}

void WriteStoreFile(const std::string& path, const std::vector<std::string>& lines) {
  Spit(path, StoreFileBytes(lines));
}

std::string FixturesDir() { return TOVRAK_FIXTURES_DIR; }

std::vector<std::string> FillPlaceholders(const std::vector<std::string>& lines,
                                          const TemplateValues& values, const TemplateRows& rows) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    const std::vector<Placeholder> marks = PlaceholdersOf(line);
    const std::vector<std::string>* rowsOfLine = nullptr;
    for (const Placeholder& p : marks) {
      const bool one = values.contains(p.name);
      auto many = rows.find(p.name);
      if (one && many != rows.end()) throw std::runtime_error("{" + p.name + "} given both ways");
      if (!one && many == rows.end())
        throw std::runtime_error("no value for {" + p.name + "} in: " + line);
      if (many == rows.end()) continue;
      // Every row placeholder of one line is indexed by the same row, so all their lists must have
      // the same length.
      if (rowsOfLine && rowsOfLine->size() != many->second.size())
        throw std::runtime_error("row values of different lengths in: " + line);
      rowsOfLine = &many->second;
    }
    // A line without row placeholders is written once. A line whose row lists are empty is
    // dropped, because count is 0.
    const size_t count = rowsOfLine ? rowsOfLine->size() : 1;
    for (size_t row = 0; row < count; ++row) out.push_back(Filled(line, marks, values, rows, row));
  }
  return out;
}

std::vector<std::string> FillTemplate(const std::string& name, const TemplateValues& values,
                                      const TemplateRows& rows) {
  const std::string path = FixturesDir() + "/templates/" + name;
  // This separate open tells a missing template apart, because Slurp returns "" for a missing
  // file.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no template " + path);
  const std::optional<std::string> text = FromCp950(Slurp(path));
  if (!text) throw std::runtime_error("template not CP950: " + path);
  std::vector<std::string> lines;
  size_t from = 0;
  // Only CR LF ends a line; a lone LF stays inside it. Text left after the last CR LF means the
  // last line has no ending.
  for (size_t end; (end = text->find("\r\n", from)) != std::string::npos; from = end + 2)
    lines.push_back(text->substr(from, end - from));
  if (from != text->size()) throw std::runtime_error("template lines not ended by CR LF: " + path);
  return FillPlaceholders(lines, values, rows);
}

}  // namespace tovrak::test
