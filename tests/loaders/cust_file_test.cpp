#include "loaders/cust_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "base/cp950.h"
#include "db/hq_connection.h"
#include "loader_test_env.h"

namespace tovrak {
namespace {

namespace fs = std::filesystem;

class CustFileTest : public test::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    state.settings.CustBakDir = dir / "CustBak";
    Exec("INSERT INTO Cust (CustNo, CustName) VALUES ('OLD1','舊客戶')");
  }
  bool Load(std::string& message, long& lines) {
    return LoadCust(Ctx(), "Cust.txt", *hq.get(), lines, message);
  }
  std::vector<std::string> Customers() {
    return Rows(
        "select CustNo, CustName, Birthday, Points, filedate is not null from Cust order by "
        "CustNo");
  }
};

TEST_F(CustFileTest, LoadsTheRowsAndSkipsTheRefusedOnes) {
  PutFile("Cust.txt",
          {"\"CustNo\",\"CustName\",'Birthday',Points", "'C001',#Wang#,#2024/01/05#,12.5",
           "'C002','王''小明',#2024/01/05,",  // no closing "#": refused, load goes on
           "'C001','again',,",                // duplicate key
           "'C003','short'",                  // fewer values than names
           "'C004',1);DROP TABLE Cust;--,,", "'C005','陳',,-1", ""});  // an empty last line
  std::string message = "stale";
  long lines = 0;
  ASSERT_TRUE(Load(message, lines)) << ErrLog();
  EXPECT_EQ(message, "");
  EXPECT_EQ(lines, 7);
  EXPECT_EQ(Customers(),
            (std::vector<std::string>{"C001|Wang|2024/01/05|12.5|True", "C005|陳|NULL|-1|True"}));
  const std::string trace = TraceLog();
  for (const char* n : {"第2筆", "第3筆", "第4筆", "第5筆", "第7筆"})
    EXPECT_NE(trace.find(n), std::string::npos) << n;
  EXPECT_EQ(trace.find("第1筆"), std::string::npos);
  EXPECT_EQ(trace.find("第6筆"), std::string::npos);
  // The exact entry: the counter, the reason on its own line after five spaces.
  EXPECT_NE(trace.find(" => 無法新增客戶資料: 第3筆\r\n原因: \r\n     [23505] "), std::string::npos)
      << trace;
  EXPECT_TRUE(fs::exists(dir / "CustBak/Cust.txt"));
}

// A column named by a keyword is a column like any other, and a row the
// database refuses is still refused alone.
TEST_F(CustFileTest, AColumnNamedByAKeywordLoadsRowByRow) {
  Exec("ALTER TABLE Cust ADD COLUMN \"desc\" varchar(10)");
  PutFile("Cust.txt",
          {"CustNo,\"Desc\",CustName", "'C001','vip','王'", "'C001','dup','x'", "'C002',,'李'"});
  std::string message;
  long lines = 0;
  ASSERT_TRUE(Load(message, lines)) << ErrLog();
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(Rows("select CustNo, \"desc\", CustName from Cust order by CustNo"),
            (std::vector<std::string>{"C001|vip|王", "C002|NULL|李"}));
  const std::string trace = TraceLog();
  EXPECT_NE(trace.find("第2筆\r\n原因: \r\n     [23505] "), std::string::npos) << trace;
  EXPECT_EQ(trace.find("第3筆"), std::string::npos) << trace;
}

// A line the store sent with a broken character is one missing customer,
// not a file that can never load.
TEST_F(CustFileTest, ALineThatIsNotCp950IsARefusedRow) {
  PutFileWithBadBytes("Cust.txt",
                      {"CustNo,CustName", "'C001','王'", "'C002','<bad>'", "'C003','陳'"});
  std::string message = "stale";
  long lines = 0;
  ASSERT_TRUE(Load(message, lines)) << ErrLog();
  EXPECT_EQ(message, "");
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(Customers(),
            (std::vector<std::string>{"C001|王|NULL|NULL|True", "C003|陳|NULL|NULL|True"}));
  EXPECT_NE(TraceLog().find("無法新增客戶資料: 第2筆\r\n原因: \r\n     Line 3 is not CP950 text"),
            std::string::npos)
      << TraceLog();
  EXPECT_TRUE(fs::exists(dir / "CustBak/Cust.txt"));
}

// A customer whose name holds user-defined characters (造字), one of each
// area, is stored with their Private Use characters, which give back the
// bytes the store sent.
TEST_F(CustFileTest, ANameWithUserDefinedCharactersLoads) {
  const std::string name = "\xAA\x4C\xFA\x40\x8E\xFE\x81\x40\xC6\xA1";  // 林 and four 造字
  test::Spit(incoming + "/Cust.txt", "CustNo,CustName\r\n'C001','" + name + "'\r\n");
  std::string message;
  long lines = 0;
  ASSERT_TRUE(Load(message, lines)) << ErrLog();
  EXPECT_EQ(lines, 1);
  const std::vector<std::string> rows = Rows("select CustName from Cust where CustNo = 'C001'");
  ASSERT_EQ(rows, std::vector<std::string>{"林\uE000\uE3AD\uEEB8\uF6B1"}) << TraceLog();
  EXPECT_EQ(ToCp950(rows[0]), name);
}

// An empty line names no values: refused even where one NULL would fit.
TEST_F(CustFileTest, AnEmptyLineIsRefusedNeverInserted) {
  Exec("DROP TABLE " + schema + ".Cust");
  Exec("CREATE TABLE " + schema + ".Cust (CustNo varchar(20), filedate timestamp)");  // no key
  PutFile("Cust.txt", {"CustNo", "'C001'", "", "'C002'"});
  std::string message;
  long lines = 0;
  ASSERT_TRUE(Load(message, lines)) << ErrLog();
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(Rows("select CustNo from Cust order by CustNo"),
            (std::vector<std::string>{"C001", "C002"}));
  EXPECT_NE(TraceLog().find("無法新增客戶資料: 第2筆\r\n原因: \r\n     [42601] "),
            std::string::npos)
      << TraceLog();
}

TEST_F(CustFileTest, TheSameFileTwiceIsLoadedOnce) {
  PutFile("Cust.txt", {"CustNo,CustName", "'C001','A'"});
  std::string message;
  long lines = 0;
  ASSERT_TRUE(Load(message, lines));
  EXPECT_EQ(fs::last_write_time(dir / "CustBak/Cust.txt"),
            fs::last_write_time(incoming + "/Cust.txt"));
  Exec("INSERT INTO Cust (CustNo) VALUES ('HAND')");
  EXPECT_FALSE(Load(message, lines));
  EXPECT_EQ(message, "該檔案已轉過");
  EXPECT_EQ(Count("select count(*) from Cust"), 2);

  PassFile pass;
  pass.name = "Cust.txt";
  HandleCust(Ctx(), pass);
  EXPECT_EQ(pass.message, "該檔案已轉過");
}

// A backup folder on FAT, exFAT or many network mounts keeps coarser times
// than the incoming directory: the file is still known by its second, and
// the backups are not rotated away on every pass.
TEST_F(CustFileTest, ABackupWithWholeSecondTimesStillKnowsTheFile) {
  ASSERT_EQ(clock.Now().day, 31);  // a Wednesday: a rotation would make Cust-3.txt
  const std::string path = PutFile("Cust.txt", {"CustNo", "'C001'"});
  const auto second = std::chrono::floor<std::chrono::seconds>(fs::last_write_time(path));
  fs::last_write_time(path, second + std::chrono::milliseconds(500));
  std::string message;
  long lines = 0;
  ASSERT_TRUE(Load(message, lines)) << ErrLog();
  fs::last_write_time(dir / "CustBak/Cust.txt", second);  // as the coarser folder keeps it
  EXPECT_FALSE(Load(message, lines));
  EXPECT_EQ(message, "該檔案已轉過");
  EXPECT_FALSE(fs::exists(dir / "CustBak/Cust-3.txt"));
  // Another second is another file.
  fs::last_write_time(path, second + std::chrono::milliseconds(1500));
  EXPECT_TRUE(Load(message, lines)) << message;
  EXPECT_TRUE(fs::exists(dir / "CustBak/Cust-3.txt"));
}

TEST_F(CustFileTest, ANewFileOnWednesdayRotatesTheBackup) {
  ASSERT_EQ(clock.Now().day, 31);  // 2024/01/31 is a Wednesday
  fs::create_directory(dir / "CustBak");
  test::Spit(dir / "CustBak/Cust.txt", "previous");
  test::Spit(dir / "CustBak/Cust-3.txt", "a week ago");
  test::Spit(dir / "CustBak/Cust-2.txt", "tuesday");
  PutFile("Cust.txt", {"CustNo", "'C001'"});
  fs::last_write_time(dir / "CustBak/Cust.txt",
                      fs::last_write_time(incoming + "/Cust.txt") - std::chrono::hours(24));
  PassFile pass;
  pass.name = "Cust.txt";
  HandleCust(Ctx(), pass);
  EXPECT_EQ(pass.message, "客戶檔轉入成功");
  EXPECT_EQ(test::Slurp(dir / "CustBak/Cust-3.txt"), "previous");
  EXPECT_EQ(test::Slurp(dir / "CustBak/Cust-2.txt"), "tuesday");
  EXPECT_EQ(test::Slurp(dir / "CustBak/Cust.txt"), "CustNo\r\n'C001'\r\n");
  EXPECT_TRUE(fs::exists(incoming + "/Cust.txt"));  // the incoming file stays
}

TEST_F(CustFileTest, AnEmptyOrUnreadableFileChangesNothing) {
  for (bool exists : {true, false}) {
    if (exists)
      test::Spit(incoming + "/Cust.txt", "");
    else
      fs::remove(incoming + "/Cust.txt");
    std::string message;
    long lines = -1;
    EXPECT_FALSE(Load(message, lines));
    EXPECT_EQ(message, "");
    EXPECT_EQ(Customers(), std::vector<std::string>{"OLD1|舊客戶|NULL|NULL|False"});
    EXPECT_FALSE(fs::exists(dir / "CustBak/Cust.txt"));
  }
  EXPECT_NE(ErrLog().find("處理程序: (fmTovrak_LoadCust)"), std::string::npos);
  PassFile pass;
  pass.name = "Cust.txt";
  HandleCust(Ctx(), pass);
  EXPECT_EQ(pass.message, "客戶檔轉入失敗");
}

// A file whose every row is refused (a column the table lacks) is no
// customer list: the customers stay and the load fails.
TEST_F(CustFileTest, AFileWithNoRowThatCanBeWrittenKeepsTheCustomers) {
  Exec(
      "INSERT INTO Cust (CustNo, CustName) VALUES ('OLD2','乙'), ('OLD3','丙'), ('OLD4','丁'), "
      "('OLD5','戊')");
  const std::vector<std::string> before = Customers();
  ASSERT_EQ(before.size(), 5u);
  PutFile("Cust.txt", {"CustNo,CustName,NoSuchColumn", "'C001','王',1", "'C002','李',2"});
  std::string message = "stale";
  long lines = -1;
  EXPECT_FALSE(Load(message, lines));
  EXPECT_EQ(message, "");
  EXPECT_EQ(Customers(), before);
  EXPECT_FALSE(fs::exists(dir / "CustBak/Cust.txt"));
  EXPECT_NE(TraceLog().find("無法新增客戶資料: 第2筆\r\n原因: \r\n     [42703] "),
            std::string::npos)
      << TraceLog();
  EXPECT_NE(ErrLog().find("處理程序: (fmTovrak_LoadCust)"), std::string::npos) << ErrLog();
  PassFile pass;
  pass.name = "Cust.txt";
  HandleCust(Ctx(), pass);
  EXPECT_EQ(pass.message, "客戶檔轉入失敗");
  EXPECT_EQ(Customers(), before);
}

TEST_F(CustFileTest, EarlyRefusals) {
  PutFile("Cust.txt", {"CustNo", "'C001'"});
  struct Case {
    std::string orderDir, file;
    const char* message;
  } cases[] = {{" ", "Cust.txt", "未設定轉檔目錄"},
               {dir / "missing", "Cust.txt", "未設定轉檔目錄不存在"},
               {incoming, "", "檔案名稱為空值"}};
  for (const Case& c : cases) {
    state.settings.OrderDir = c.orderDir;
    std::string message;
    long lines = 0;
    EXPECT_FALSE(LoadCust(Ctx(), c.file, *hq.get(), lines, message));
    EXPECT_EQ(message, c.message);
  }
  EXPECT_EQ(Count("select count(*) from Cust"), 1);
}

TEST(StripQuotesTest, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"CustNo\"", "CustNo"},
      {"'CustNo'", "CustNo"},
      {"\"CustNo", "CustNo"},
      {"CustNo'", "CustNo"},
      {"CustNo", "CustNo"},
      {"''", ""},
      {"\"\"", "\"\""},
      {"'", "'"},
      {"\"'", "\"'"},
      {"\"a\"", "a"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StripQuotes(in), out) << in;
}

}  // namespace
}  // namespace tovrak
