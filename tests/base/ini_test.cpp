#include "base/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "base/cp950.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

using test::Slurp;
using test::Spit;

class IniTest : public test::ProgramDirTest {
 protected:
  std::string ini() { return dir / "Tovrak.INI"; }
};

TEST_F(IniTest, MissingFileSectionOrKeyReadsEmptyAndCreatesNothing) {
  EXPECT_EQ(ReadINI(ini(), "PARAM", "CustName"), "");
  EXPECT_FALSE(std::filesystem::exists(ini()));
  Spit(ini(), "[Other]\r\nCustName=x\r\n[Param]\r\nA=1\r\n");
  EXPECT_EQ(ReadINI(ini(), "PARAM", "CustName"), "");
  EXPECT_EQ(ReadINI(ini(), "Nope", "A"), "");
}

TEST_F(IniTest, NamesMatchWithoutRegardToCase) {
  WriteINI(ini(), "Param", "OrderDir", "/srv/FTPDir/StoreDD");
  EXPECT_EQ(ReadINI(ini(), "PARAM", "ORDERDIR"), "/srv/FTPDir/StoreDD");
  WriteINI(ini(), "PARAM", "orderdir", "/x");  // same key, same section
  EXPECT_EQ(Slurp(ini()), "[Param]\r\nOrderDir=/x\r\n");
}

TEST_F(IniTest, ValuesAreTrimmedAndUnquoted) {
  Spit(ini(), ToCp950("[PARAM]\r\n  Calendar =  YY/MM/DD  \r\nCustName=\"王 小明\"\r\n;Sep=x\r\n"));
  EXPECT_EQ(ReadINI(ini(), "Param", "Calendar"), "YY/MM/DD");
  EXPECT_EQ(ReadINI(ini(), "Param", "CustName"), "王 小明");
  EXPECT_EQ(ReadINI(ini(), "Param", ";Sep"), "");  // a comment is no key
}

TEST_F(IniTest, LongValuesAreCutAt127BytesOfCp950) {
  const std::string ascii(200, 'a');
  WriteINI(ini(), "Param", "Long", ascii);
  EXPECT_EQ(ReadINI(ini(), "Param", "Long"), std::string(127, 'a'));

  std::string chinese;
  for (int i = 0; i < 70; ++i) chinese += "中";
  WriteINI(ini(), "Param", "CustName", chinese);
  std::string cut63;
  for (int i = 0; i < 63; ++i) cut63 += "中";
  // 63 double-byte characters fill 126 bytes; the half character at 127 goes.
  EXPECT_EQ(ReadINI(ini(), "Param", "CustName"), cut63);
  EXPECT_NE(Slurp(ini()).find(ToCp950(chinese)), std::string::npos);  // the file keeps it all
}

TEST_F(IniTest, FileIsCp950WithCrLf) {
  WriteINI(ini(), "Param", "CustName", "台北總店");
  EXPECT_EQ(Slurp(ini()), "[Param]\r\nCustName=" + ToCp950("台北總店") + "\r\n");
  EXPECT_EQ(ReadINI(ini(), "PARAM", "CustName"), "台北總店");
}

TEST_F(IniTest, WriteKeepsEveryOtherByte) {
  const std::string before =
      "; settings\r\n[Param]\r\nCheckInterval=5\r\nDataSource=HQ\n\r\n[Other]\r\nX=1";
  Spit(ini(), before);
  WriteINI(ini(), "PARAM", "CheckInterval", "10");  // replace
  EXPECT_EQ(Slurp(ini()),
            "; settings\r\n[Param]\r\nCheckInterval=10\r\nDataSource=HQ\n\r\n[Other]\r\nX=1");
  WriteINI(ini(), "param", "OrderDir", "/d");  // new key after the section's last line
  EXPECT_EQ(Slurp(ini()),
            "; settings\r\n[Param]\r\nCheckInterval=10\r\nDataSource=HQ\n"
            "OrderDir=/d\r\n\r\n[Other]\r\nX=1");
  WriteINI(ini(), "Other", "Y", "2");  // the last line had no line end
  EXPECT_EQ(ReadINI(ini(), "Other", "X"), "1");
  EXPECT_EQ(ReadINI(ini(), "Other", "Y"), "2");
  WriteINI(ini(), "New", "Z", "3");  // new section at the end
  EXPECT_TRUE(Slurp(ini()).ends_with("Y=2\r\n[New]\r\nZ=3\r\n"));
}

TEST_F(IniTest, UnwritableFileIsLeftSilently) {
  WriteINI(dir / "missing-dir/Tovrak.INI", "Param", "A", "1");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-dir"));
}

// A write starts from the whole file or from none: a file it could not read
// stays as it was, with an error entry, instead of being replaced by one
// key. A link is written through, and the file keeps its permissions.
TEST_F(IniTest, WriteNeverReplacesAnUnreadableFileAndKeepsLinksAndPermissions) {
  namespace fs = std::filesystem;
  const std::string settings = "[Param]\r\nDataSource=HQ\r\n";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  std::vector<Case> cases = {
      {"a link that names itself", [&] { fs::create_symlink(ini(), ini()); }}};
  Spit(ini(), settings);
  fs::permissions(ini(), fs::perms::owner_write);
  if (::access(ini().c_str(), R_OK) != 0)  // root reads it all the same
    cases.push_back(
        {"no read permission", [&] { fs::permissions(ini(), fs::perms::owner_write); }});
  fs::remove(ini());
  for (const Case& c : cases) {
    c.make();
    const fs::file_status before = fs::symlink_status(ini());
    WriteINI(ini(), "Param", "OrderDir", "/d");
    EXPECT_EQ(static_cast<int>(fs::symlink_status(ini()).type()), static_cast<int>(before.type()))
        << c.what;
    EXPECT_EQ(fs::symlink_status(ini()).permissions(), before.permissions()) << c.what;
    if (fs::is_regular_file(before)) {
      fs::permissions(ini(), fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_EQ(Slurp(ini()), settings) << c.what;
    }
    EXPECT_NE(Slurp(dir / "Tovrak.ERR").find("(WriteINI)"), std::string::npos) << c.what;
    fs::remove(ini());
    fs::remove(dir / "Tovrak.ERR");
  }

  // Through a link into another directory, on a file only its owner and group may read.
  fs::create_directory(dir / "conf");
  Spit(dir / "conf/Tovrak.INI", settings);
  fs::permissions(dir / "conf/Tovrak.INI",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("conf/Tovrak.INI", ini());
  WriteINI(ini(), "Param", "OrderDir", "/d");
  EXPECT_TRUE(fs::is_symlink(ini()));
  EXPECT_EQ(Slurp(dir / "conf/Tovrak.INI"), settings + "OrderDir=/d\r\n");
  EXPECT_EQ(fs::status(dir / "conf/Tovrak.INI").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Slurp(dir / "Tovrak.ERR"), "");
}

// The INI holds the database's password: a new one is its owner's alone,
// one written back keeps the mode an administrator gave it (a service's
// group may read it), whatever the umask of the writer.
TEST_F(IniTest, ANewFileIsTheOwnersAloneAndAWrittenBackFileKeepsItsMode) {
  namespace fs = std::filesystem;
  constexpr auto rw = fs::perms::owner_read | fs::perms::owner_write;
  struct Case {
    const char* what;
    std::optional<fs::perms> before;  // none: no file yet
    mode_t umask;
    fs::perms after;
  };
  const Case cases[] = {
      {"a new file", std::nullopt, 022, rw},
      {"a new file under an open umask", std::nullopt, 0, rw},
      {"read by the service's group", rw | fs::perms::group_read, 022, rw | fs::perms::group_read},
      {"the owner's alone", rw, 0, rw},
      {"read by all", rw | fs::perms::group_read | fs::perms::others_read, 077,
       rw | fs::perms::group_read | fs::perms::others_read},
  };
  for (const Case& c : cases) {
    fs::remove(ini());
    if (c.before) {
      Spit(ini(), "[Param]\r\nDataSource=HQ\r\n");
      fs::permissions(ini(), *c.before);
    }
    const mode_t old = ::umask(c.umask);
    WriteINI(ini(), "Param", "DBPassword", "secret");
    ::umask(old);
    EXPECT_EQ(ReadINI(ini(), "Param", "DBPassword"), "secret") << c.what;
    EXPECT_EQ(fs::status(ini()).permissions(), c.after) << c.what;
  }
}

}  // namespace
}  // namespace tovrak
