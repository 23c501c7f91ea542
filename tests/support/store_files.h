// Files as the stores send them, for every test: CP950 text, each line
// ended by CR LF. Their shapes come from tests/fixtures: the golden cases'
// input files as they are, and templates whose placeholders the caller
// fills (the rule is in tests/fixtures/README.md; scripts/demo_files.py
// fills the demo day's templates by the same rule).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tovrak::test {

// The bytes of a store file holding `lines` (UTF-8): CP950, every line
// ended by CR LF. Throws std::runtime_error for a character CP950 lacks,
// which would otherwise become "?" and leave a file the test did not mean.
std::string StoreFileBytes(const std::vector<std::string>& lines);

// Writes StoreFileBytes(lines) to `path`, replacing what was there.
void WriteStoreFile(const std::string& path, const std::vector<std::string>& lines);

// The folder of the golden cases and the templates (tests/fixtures of the source tree).
std::string FixturesDir();

// The values of a template's placeholders: {NAME} takes the same value
// wherever it stands ...
using TemplateValues = std::map<std::string, std::string>;
// ... or, given row values, its line is written once per value.
using TemplateRows = std::map<std::string, std::vector<std::string>>;

// Fills `lines` (UTF-8) by the placeholder rule: every {NAME} of `values` is
// replaced; a line holding a placeholder of `rows` is written once per row
// value (all row placeholders of a line must have as many values; none
// leave the line out). Throws std::runtime_error for a placeholder without
// a value, a name given both ways, or row lists of different lengths.
std::vector<std::string> FillPlaceholders(const std::vector<std::string>& lines,
                                          const TemplateValues& values,
                                          const TemplateRows& rows = {});

// The lines of template `name` (a path under tests/fixtures/templates),
// read as CP950 and filled. Throws std::runtime_error when the template is
// missing, not CP950, or cannot be filled.
std::vector<std::string> FillTemplate(const std::string& name, const TemplateValues& values,
                                      const TemplateRows& rows = {});

}  // namespace tovrak::test
