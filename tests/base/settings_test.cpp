/*
 * The first half compares the README's key table with SettingsTable(), writing each entry's
 * section, default and write-back in the README's own wording. The second half runs ReadSettings,
 * LoadSettings and WriteSetting against an INI file in the fixture directory. ReadSettings only
 * reads; LoadSettings also normalises values and writes the check interval back; WriteSetting
 * writes only the keys the program itself writes.
 */
#include "base/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "base/global_settings.h"
#include "base/text.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

using test::Slurp;
using test::Spit;

// --- the README's key table against the settings table ---

struct DocRow {
  // These are the remaining cells of one README row after the key, in column order.
  std::string section, def, writeBack, meaning;
};

// This splits a Markdown row at "|". After the leading bar is dropped, getline yields no empty
// piece after the trailing bar, so a five-column row gives exactly five cells.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line.substr(1));  // past the leading "|"
  std::string cell;
  while (std::getline(in, cell, '|')) cells.push_back(Trim(cell));
  return cells;
}

// This strips one pair of backticks that wraps the whole cell, so "`Param`" becomes "Param", while
// "(none)" is returned unchanged.
std::string Unquoted(std::string s) {
  if (s.size() >= 2 && s.front() == '`' && s.back() == '`') s = s.substr(1, s.size() - 2);
  return s;
}

// The rows of the table headed "| Key | Section | Default | Written back | Meaning |".
// A key documented twice is a failure.
std::map<std::string, DocRow> ReadmeKeys() {
  std::ifstream in(TOVRAK_README);
  EXPECT_TRUE(in) << "cannot read " << TOVRAK_README;
  std::map<std::string, DocRow> rows;
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    // A README saved with CRLF line endings still matches the header line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inTable) {
      inTable = line == "| Key | Section | Default | Written back | Meaning |";
      if (inTable) std::getline(in, line);  // the |---| row
      continue;
    }
    // The table ends at the first line that does not start with "|", a blank line included.
    if (line.empty() || line[0] != '|') break;
    const std::vector<std::string> c = Cells(line);
    if (c.size() != 5) {
      ADD_FAILURE() << "not five cells: " << line;
      continue;
    }
    const std::string key = Unquoted(c[0]);
    EXPECT_EQ(rows.count(key), 0u) << key << " is documented twice";
    // After a duplicate has been recorded as a failure, the later row replaces the earlier one.
    rows[key] = {c[1], c[2], c[3], c[4]};
  }
  EXPECT_TRUE(inTable) << "no key table in the README";
  return rows;
}

std::string Code(std::string_view s) { return "`" + std::string(s) + "`"; }

// How the README words each attribute of an entry.
std::string DocSection(const SettingKey& e) { return e.fromFile() ? Code(e.section) : "—"; }

std::string DocDefault(const SettingKey& e) {
  switch (e.def.kind) {
    case DefaultKind::Text:
      return e.def.text.empty() ? "(none)" : Code(e.def.text);
    case DefaultKind::ComputerName:
      return "the computer's name";
    case DefaultKind::LoginName:
      return "the login name (20 characters)";
    case DefaultKind::ProviderPort:
      // For example, a default of "5432" with a SQL text of "1433" reads "`5432`; `1433` for
      // `SQL`".
      return Code(e.def.text) + "; " + Code(e.def.sqlText) + " for `SQL`";
  }
  return "?";
}

// The occasions are joined with ", ": an entry written at a start that lacks the key and also
// edited in the window reads "start without it, window edit".
std::string DocWriteBack(const SettingKey& e) {
  std::vector<std::string> when;
  if (e.atStart == StartWrite::Always) when.push_back("every start");
  if (e.atStart == StartWrite::IfMissing) when.push_back("start without it");
  if (e.editedInWindow) when.push_back("window edit");
  if (when.empty()) return "never";
  std::string text = when[0];
  for (size_t i = 1; i < when.size(); ++i) text += ", " + when[i];
  return text;
}

TEST(SettingsReadmeTest, DocumentsEveryKeyWithItsSectionDefaultAndWriteBack) {
  std::map<std::string, DocRow> doc = ReadmeKeys();
  for (const SettingKey& e : SettingsTable()) {
    const std::string key(e.key);
    SCOPED_TRACE(key);
    // Each matched row is erased, so the rows left after the loop are keys documented but missing
    // from the table.
    auto row = doc.find(key);
    if (row == doc.end()) {
      ADD_FAILURE() << "not documented";
      continue;
    }
    EXPECT_EQ(row->second.section, DocSection(e));
    EXPECT_EQ(row->second.def, DocDefault(e));
    EXPECT_EQ(row->second.writeBack, DocWriteBack(e));
    EXPECT_FALSE(row->second.meaning.empty());
    doc.erase(row);
  }
  for (const auto& [key, row] : doc)
    ADD_FAILURE() << "documented but not in the settings table: " << key;
}

// --- loading and writing ---

class SettingsFileTest : public test::ProgramDirTest {
 protected:
  std::string ini() { return dir / "Tovrak.INI"; }
};

TEST_F(SettingsFileTest, ReadingAMissingFileGivesEveryDefaultAndCreatesNothing) {
  const Settings s = ReadSettings(ini());
  EXPECT_FALSE(std::filesystem::exists(ini()));
  EXPECT_FALSE(s.HideForm);
  EXPECT_EQ(s.CheckInterval, "5");
  EXPECT_EQ(s.DataSource, GetPCName());
  EXPECT_EQ(s.OrderDir, "/srv/FTPDir/StoreDD");
  EXPECT_EQ(s.DBProvider, "POSTGRES");
  EXPECT_EQ(s.DBPort, "");  // the provider decides
  EXPECT_EQ(s.DBPortNumber(), 5432);
  EXPECT_EQ(s.DBUser, "KBHX");
  EXPECT_EQ(s.POTime, "08:00");
  EXPECT_EQ(s.FTPRoot, "");
  EXPECT_EQ(s.CustBakDir, "/srv/FTPDir/CustBak");
  EXPECT_EQ(s.Calendar, "YYYY/MM/DD");
  EXPECT_EQ(s.DateSep, "/");
  EXPECT_EQ(s.AmtFmt, "#,##0");
  EXPECT_EQ(s.DefUserID, LeftChars(GetLoginName(), 20));

  // A record never loaded still logs in as the service.
  const Settings blank;
  EXPECT_EQ(blank.DBUser, "KBHX");
  EXPECT_EQ(blank.DBPassword, "6039");
  EXPECT_EQ(blank.SQLDriver, "FreeTDS");
  EXPECT_EQ(blank.OrderDir, "");
}

TEST_F(SettingsFileTest, LaterStartRewritesOnlyTheIntervalAndNeverTheLoginOrTheGeneralKeys) {
  const std::string file =
      "[Param]\r\nCheckInterval=10abc\r\nDataSource=hq\r\nOrderDir=/in\r\nDBProvider=sql\r\n"
      "POTime=\r\nFTPRoot=\r\nDBPort=\r\nDBUser=\r\nDBPassword=\r\nSQLDriver=\r\n"
      "HideForm=\r\nCalendar=\r\nDefUserID=\r\nCustBakDir=/elsewhere\r\n";
  Spit(ini(), file);
  const Settings s = LoadSettings(ini());
  std::string expected = file;
  // Only CheckInterval is rewritten, reduced to its leading digits "10". Every other key, whether
  // empty or lowercase, keeps its bytes.
  expected.replace(expected.find("10abc"), 5, "10");
  EXPECT_EQ(Slurp(ini()), expected);
  EXPECT_EQ(s.CheckInterval, "10");
  // Loading upper-cases DataSource and DBProvider, and empty values take their defaults.
  EXPECT_EQ(s.DataSource, "HQ");
  EXPECT_EQ(s.DBProvider, "SQL");
  EXPECT_EQ(s.DBPortNumber(), 1433);
  EXPECT_EQ(s.POTime, "08:00");
  EXPECT_EQ(s.DBPassword, "6039");
  EXPECT_EQ(s.CustBakDir, "/srv/FTPDir/CustBak");  // never taken from the file

  // A second load finds the file already normalised and leaves it unchanged.
  LoadSettings(ini());
  EXPECT_EQ(Slurp(ini()), expected);
}

TEST_F(SettingsFileTest, WriterUsesTheKeysOwnSectionAndRefusesKeysTheProgramNeverWrites) {
  // A missing section is created with the key's own spelling.
  const struct {
    const char* key;
    const char* bytes;
  } written[] = {{"CheckInterval", "[PARAM]\r\nCheckInterval= 7\r\n"},
                 {"POTime", "[PARAM]\r\nPOTime= 7\r\n"},
                 {"OrderDir", "[Param]\r\nOrderDir= 7\r\n"},
                 {"HideForm", "[Param]\r\nHideForm= 7\r\n"}};
  for (const auto& w : written) {
    SCOPED_TRACE(w.key);
    std::filesystem::remove(ini());
    EXPECT_TRUE(WriteSetting(ini(), w.key, " 7"));  // as given, not normalised
    EXPECT_EQ(Slurp(ini()), w.bytes);
  }
  for (const char* key : {"DBPassword", "DBUser", "DBPort", "SQLDriver", "DBCommandTimeout",
                          "DefUserID", "Calendar", "CustBakDir", "NoSuchKey", "checkinterval"}) {
    SCOPED_TRACE(key);
    std::filesystem::remove(ini());
    // A refused key creates no file, and the lookup is case-sensitive, so "checkinterval" is
    // refused too.
    EXPECT_FALSE(WriteSetting(ini(), key, "x"));
    EXPECT_FALSE(std::filesystem::exists(ini()));
  }
}

// 0 is a value here (no limit), not a missing key: a missing or unreadable
// one is the default.
TEST_F(SettingsFileTest, StatementTimeLimitKeepsZeroAsNoLimit) {
  const struct {
    const char* line;
    int seconds;
  } cases[] = {{"", 600},
               {"DBCommandTimeout=\r\n", 600},
               {"DBCommandTimeout=0\r\n", 0},
               {"DBCommandTimeout= 30s\r\n", 30},
               {"DBCommandTimeout=none\r\n", 600},
               {"DBCommandTimeout=99999999\r\n", 2000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Spit(ini(), std::string("[Param]\r\n") + c.line);
    EXPECT_EQ(ReadSettings(ini()).DBCommandTimeoutSeconds(), c.seconds);
  }
  EXPECT_EQ(Settings().DBCommandTimeoutSeconds(), 600);  // a record never loaded has the limit too
}

}  // namespace
}  // namespace tovrak
