/*
 * Tests LoadSEFile and HandleSEFile, which replace one store's business day in each table a file's
 * sections name. The fixture seeds rows of that day, which must be replaced, and rows of another
 * day or store, which must stay. It also creates a table x that any DROP TABLE x text in a file
 * would remove. Parameterised suites run the failure and keyword cases over both backends. Further
 * cases cover line and record numbers in error labels, bytes that are not CP950, reading ahead
 * across many blocks, user-defined characters, and how a store id comes from a file name.
 */
#include "loaders/se_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/app_info.h"
#include "db/hq_connection.h"
#include "format/table_text.h"
#include "loader_test_env.h"
#include "loaders/read_ahead.h"
#include "loaders/section_rows.h"

namespace tovrak {
namespace {

namespace fs = std::filesystem;

class SEFileTest : public test::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // Rows of the store's day (to be replaced) and of another day (to stay).
    Exec(
        "INSERT INTO OCHECK (storeid, opdate, CheckNo) VALUES ('S001','2024-01-31','old'),"
        "('S001','2024-01-30','keep'),('S002','2024-01-31','other')");
    Exec(
        "INSERT INTO MATORDER (storeid, opdate, MatCode) VALUES ('S001','2024-01-31','old'),"
        "('S002','2024-01-31','other')");
    Exec(
        "INSERT INTO VCARDLOG (TxnDept, TxnDate, CardNo) VALUES ('S001','2024-01-31','old'),"
        "('S001','2024-01-30','keep')");
    // Any DROP TABLE x that ran would make the later count on x throw, so an intact, empty x shows
    // no piece of the file ran as a statement.
    Exec("CREATE TABLE x (n integer)");
  }
  // All OCHECK rows in key order, with NULLs shown as "NULL".
  std::vector<std::string> Checks() {
    return Rows(
        "select storeid, opdate, CheckNo, CheckTime, Amt, PayType from OCHECK order by storeid, "
        "opdate, CheckNo");
  }
  // A loaded file is expected to end up in the application's LOG folder under its own name.
  bool InLog(const std::string& name) { return fs::exists(App().path + "/LOG/" + name); }
};

TEST_F(SEFileTest, ReplacesTheStoresDayTableByTable) {
  // LOG is made here only for this case; EmptyFieldLineEndsTheFileAsLoaded shows the load makes it
  // when missing.
  fs::create_directory(dir / "LOG");
  const std::string path =
      PutFile("SE20240131_S001.txt",
              {
                  "FILEDATE_2024/01/31 08:00:00",  // before the first section: skipped
                  "TABLECSV_OCHECK  ",             // trailing spaces belong to the name
                  "storeid,opdate,CheckNo,CheckTime,Amt,PayType",
                  "'S001',#2024/01/31#,'C1',#2024/01/31 10:00:00#,12.5,",
                  "'S001','2024/01/31','王小明''s',,-3,'現金'",
                  "TABLECSV_MATORDER",  // emptied for the day, never filled
                  "storeid,opdate,MatCode",
                  "'S001',#2024/01/31#,'M-NOT-LOADED'",
                  "TABLECSV_MatOrder",  // another spelling: loaded like any table
                  "storeid,opdate,MatCode",
                  "'S001',#2024/01/31#,'M1'",
                  "TABLECSV_vcardlog",  // selected by TxnDept and TxnDate
                  "TxnDept,TxnDate,CardNo",
                  "'S001',#2024/01/31#,'V1'",
                  "TABLECSV_NOSUCHTABLE",  // missing: read and skipped
                  "a,b",
                  "this is not even SQL",
                  "TABLECSV_OCHECK;DROP TABLE x",  // not a plain name: a missing table
                  "storeid",
                  "1);DROP TABLE x;--",
              });
  ASSERT_TRUE(LoadSEFile(Ctx(), path, "S001", "2024/01/31")) << ErrLog();
  // The old S001 row of 01/31 is gone, and the empty last value of the first row became a NULL
  // PayType. Dates come back as yyyy/mm/dd.
  EXPECT_EQ(Checks(), (std::vector<std::string>{"S001|2024/01/30|keep|NULL|NULL|NULL",
                                                "S001|2024/01/31|C1|2024/01/31 10:00:00|12.5|NULL",
                                                "S001|2024/01/31|王小明's|NULL|-3|現金",
                                                "S002|2024/01/31|other|NULL|NULL|NULL"}));
  // MATORDER's old S001 row is gone and only the MatOrder section's M1 was stored; the S002 row
  // stays.
  EXPECT_EQ(Rows("select storeid, MatCode from MATORDER order by storeid, MatCode"),
            (std::vector<std::string>{"S001|M1", "S002|other"}));
  // Only the store's 01/31 card row was replaced; the 01/30 row stays.
  EXPECT_EQ(Rows("select TxnDept, TxnDate, CardNo from VCARDLOG order by TxnDate"),
            (std::vector<std::string>{"S001|2024/01/30|keep", "S001|2024/01/31|V1"}));
  // The section whose header holds ";DROP TABLE x" was skipped like a missing table, so neither
  // its header nor its data line reached the server.
  EXPECT_EQ(Count("select count(*) from x"), 0);  // still there
  // A loaded file leaves the incoming directory.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(InLog("SE20240131_S001.txt"));
  // The load let the interface process events many times while it worked.
  EXPECT_GT(ui.processEvents, 10);
  EXPECT_EQ(ErrLog(), "");
}

TEST_F(SEFileTest, EmptyFieldLineEndsTheFileAsLoaded) {
  const std::string path =
      PutFile("SE20240131_S001.txt",
              {"TABLECSV_OCHECK", "storeid,opdate,CheckNo", "'S001',#2024/01/31#,'C1'",
               "TABLECSV_MATORDER", "", "never read: 1);DROP TABLE x;--"});
  ASSERT_TRUE(LoadSEFile(Ctx(), path, "S001", "2024/01/31")) << ErrLog();
  // The old row of the day was replaced by C1, so the day holds one row.
  EXPECT_EQ(Count("select count(*) from OCHECK where opdate = '2024-01-31' and storeid = 'S001'"),
            1);
  // The section ended before its deletion.
  EXPECT_EQ(Count("select count(*) from MATORDER where storeid = 'S001'"), 1);
  EXPECT_FALSE(fs::exists(path));
  // The file also moves when the LOG folder did not exist before the load.
  EXPECT_TRUE(InLog("SE20240131_S001.txt"));  // the LOG folder is made when missing
}

TEST_F(SEFileTest, ABusinessDateThatIsNoDateDeletesNothing) {
  const std::string path =
      PutFile("SE2024AB31_S001.txt",
              {"TABLECSV_OCHECK", "storeid,opdate,CheckNo", "'S001',#2024/01/31#,'new'"});
  ASSERT_TRUE(LoadSEFile(Ctx(), path, "S001", "2024/AB/31"));
  // With no date the old row is not deleted, while the new row is still inserted, giving two rows
  // for the day.
  EXPECT_EQ(Count("select count(*) from OCHECK where storeid = 'S001' and opdate = '2024-01-31'"),
            2);
}

// Values go the fast way or as row statements; either way a table ends with
// what the row statements alone would store.
TEST_F(SEFileTest, StoresWhatTheRowStatementsStore) {
  // Columns of each common type, so the values below test casts: a decimal into an integer,
  // leading zeros into text, quoted numbers, signed and bare-point numbers, and both spellings of
  // NULL.
  Exec(
      "CREATE TABLE dayt (storeid varchar(12), opdate date, i integer, t varchar(10), n "
      "numeric(9,2), "
      "f float8, d timestamp, b boolean)");
  // A twin table of the same shape, filled only by row statements, serves as the reference.
  Exec("CREATE TABLE twin (LIKE dayt)");
  const std::string cols = "storeid,opdate,i,t,n,f,d,b";
  const std::vector<std::string> lines = {
      "'S001',#2024/01/31#,3.5,007,1.005,0.1,#2024/1/5 10:00#,'t'",
      "'S001',#2024/01/31#,'42',-0,+5,'2.5',,'yes'",
      "'S001',#2024/01/31#,-7,'x''y',.5,3,'2024-01-05',NULL",
      "'S001',#2024/01/31#,2.5,1.50,5.,1,#2024/01/05#,null",
  };
  std::vector<std::string> file = {"TABLECSV_dayt", cols};
  file.insert(file.end(), lines.begin(), lines.end());
  const std::string path = PutFile("SE20240131_S001.txt", file);
  // The loader may take the fast way for these rows, as SEFileKeywordTest's comment puts it, so
  // only the stored values are compared.
  ASSERT_TRUE(LoadSEFile(Ctx(), path, "S001", "2024/01/31")) << ErrLog();
  // Each line's row statement is run directly against twin.
  for (const auto& l : lines) Exec(RowStatement("twin", cols, DataLineValues(l)));
  // Ordering both tables the same way makes the comparison independent of insert order.
  const std::string q = " order by d, i";
  EXPECT_EQ(Rows("select * from dayt" + q), Rows("select * from twin" + q));
  // Four rows confirms no row was dropped or doubled on the way.
  EXPECT_EQ(Count("select count(*) from dayt"), 4);
}

// A day whose lines hold user-defined characters (造字) loads, through the
// lines read ahead: they are stored as their Private Use characters.
TEST_F(SEFileTest, UserDefinedCharactersLoad) {
  const std::string path = incoming + "/SE20240131_S001.txt";
  // Raw bytes are written without PutFile so the user-defined characters reach the file exactly as
  // given.
  test::Spit(path,
             "TABLECSV_OCHECK\r\nstoreid,opdate,CheckNo,PayType\r\n"
             "'S001',#2024/01/31#,'C\xFE\xFE','\xA0\x40\x8D\xFE'\r\n");
  ASSERT_TRUE(LoadSEFile(Ctx(), path, "S001", "2024/01/31")) << ErrLog();
  // The expected values are the Private Use characters those bytes map to.
  EXPECT_EQ(Rows("select CheckNo, PayType from OCHECK where storeid = 'S001' and opdate = "
                 "'2024-01-31'"),
            std::vector<std::string>{"C\uE310|\uEE1B\uF6B0"});
}

// One failing file: its lines and the end of the label its error entry must carry.
struct FailCase {
  const char* what;
  std::vector<std::string> lines;
  const char* labelEnd;  // what the error log's label ends with
};

// The fixture runs over both backends. Its SetUp replaces SEFileTest's, so only one old row each
// in OCHECK and MATORDER plus table x are seeded.
class SEFileFailTest : public SEFileTest, public ::testing::WithParamInterface<test::Backend> {
 protected:
  void SetUp() override {
    SetUpWith(GetParam());
    Exec("INSERT INTO OCHECK (storeid, opdate, CheckNo) VALUES ('S001','2024-01-31','old')");
    Exec("INSERT INTO MATORDER (storeid, opdate, MatCode) VALUES ('S001','2024-01-31','old')");
    Exec("CREATE TABLE x (n integer)");
  }
};

// Every failure leaves the tables as before the file, keeps the file where
// it is, and names the line and row.
TEST_P(SEFileFailTest, AFailedFileChangesNothing) {
  const std::string head[] = {"TABLECSV_MATORDER", "storeid,opdate,MatCode"};
  const std::vector<FailCase> cases = {
      {"third row of the second section refused by the server",
       {"FILEDATE_x", head[0], head[1], "'S001',#2024/01/31#,'M1'", "'S001',#2024/01/31#,'M2'",
        "TABLECSV_OCHECK", "storeid,opdate,CheckNo", "'S001',#2024/01/31#,'C1'",
        "'S001',#2024/01/31#,'C2'", "'S001',#2024/01/31#,'012345678901234567890'",
        "'S001',#2024/01/31#,'C4'", "'S001',#2024/01/31#,'C5'"},
       "_ERR> Line: 10, Rec: 3"},
      {"a piece that is not one literal",
       {"TABLECSV_OCHECK", "storeid,opdate,CheckNo", "'S001',#2024/01/31#,'C1'",
        "'S001',#2024/01/31#,1);DROP TABLE x;--"},
       "_ERR> Line: 4, Rec: 2"},
      {"a field line that is not plain names",
       {"TABLECSV_OCHECK", "storeid,opdate,CheckNo) select 1;--", "'S001',#2024/01/31#,'C1'"},
       "_ERR> Line: 3, Rec: 1"},
      {"lower-case tablecsv is a data line",
       {"TABLECSV_OCHECK", "storeid,opdate,CheckNo", "'S001',#2024/01/31#,'C1'", "tablecsv_OCHECK",
        "storeid,opdate,CheckNo"},
       "_ERR> Line: 4, Rec: 2"},
      {"one value too many",
       {"TABLECSV_OCHECK", "storeid,opdate,CheckNo", "'S001',#2024/01/31#,'C1','extra'"},
       "_ERR> Line: 3, Rec: 1"},
      {"a misspelt column",
       {"TABLECSV_OCHECK", "storeid,opdate,CheckNr", "'S001',#2024/01/31#,'C1'"},
       "_ERR> Line: 3, Rec: 1"},
      {"the end right after a field line",
       {"TABLECSV_OCHECK", "storeid,opdate,CheckNo", "'S001',#2024/01/31#,'C1'", "TABLECSV_OCHECK",
        "storeid,opdate,CheckNo"},
       "_ERR> Line: 5, Rec: 0"},
  };
  // Every case reuses the same file name, overwriting the previous case's file.
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PutFile("SE20240131_S001.txt", c.lines);
    // Only what a case appends to the error log is examined.
    const std::string errBefore = ErrLog();
    EXPECT_FALSE(LoadSEFile(Ctx(), path, "S001", "2024/01/31"));
    // Even the MATORDER rows of the first case's earlier section are not kept, and the old rows
    // stay.
    EXPECT_EQ(Rows("select CheckNo from OCHECK"), std::vector<std::string>{"old"});
    EXPECT_EQ(Rows("select MatCode from MATORDER"), std::vector<std::string>{"old"});
    EXPECT_EQ(Count("select count(*) from x"), 0);
    // A failed file stays in the incoming directory.
    EXPECT_TRUE(fs::exists(path));
    const std::string entry = ErrLog().substr(errBefore.size());
    // The label names the file by its full path, followed by the line and record.
    EXPECT_NE(entry.find("處理程序: (LoadSEFile_" + path + c.labelEnd + ")"), std::string::npos)
        << entry;
  }
}

// Enough rows to span more than two batches of kBatchRows, so the refused row 4001 lies past the
// first batches.
TEST_P(SEFileFailTest, ARefusedRowAfterManyIsNamedExactly) {
  std::vector<std::string> lines = {"TABLECSV_OCHECK", "storeid,opdate,CheckNo"};
  for (int i = 1; i <= 2 * static_cast<int>(SectionRows::kBatchRows) + 10; ++i)
    lines.push_back("'S001',#2024/01/31#,'" +
                    std::string(i == 4001 ? "too long for twenty chars" : "C") + "'");
  const std::string path = PutFile("SE20240131_S001.txt", lines);
  EXPECT_FALSE(LoadSEFile(Ctx(), path, "S001", "2024/01/31"));
  EXPECT_NE(ErrLog().find("_ERR> Line: 4003, Rec: 4001)"), std::string::npos) << ErrLog();
  EXPECT_EQ(Rows("select CheckNo from OCHECK"), std::vector<std::string>{"old"});
}

TEST_P(SEFileFailTest, BytesThatAreNotCp950FailTheirLine) {
  const std::string path = incoming + "/SE20240131_S001.txt";
  test::Spit(path,
             "TABLECSV_OCHECK\r\nstoreid,opdate,CheckNo\r\n'S001',#2024/01/"
             "31#,'C1'\r\n'S001',#2024/01/31#,'\x80\xff'\r\n");
  EXPECT_FALSE(LoadSEFile(Ctx(), path, "S001", "2024/01/31"));
  EXPECT_NE(ErrLog().find("_ERR> Line: 4, Rec: 2)"), std::string::npos)
      << ErrLog();  // the second row
  EXPECT_EQ(Rows("select CheckNo from OCHECK"), std::vector<std::string>{"old"});
}

// Each test of the suite runs once per backend, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, SEFileFailTest,
                         ::testing::Values(test::Backend::Libpq, test::Backend::Odbc),
                         test::BackendName);

// The keyword cases over both backends; only OCHECK's old row is seeded.
class SEFileKeywordTest : public SEFileTest, public ::testing::WithParamInterface<test::Backend> {
 protected:
  void SetUp() override {
    SetUpWith(GetParam());
    Exec("INSERT INTO OCHECK (storeid, opdate, CheckNo) VALUES ('S001','2024-01-31','old')");
  }
};

// A table or column named by a keyword (order, desc, user) is a name like
// any other: a missing table's section is skipped, an existing table gets
// the store's day, by row statement and by the fast way alike.
TEST_P(SEFileKeywordTest, AKeywordTableIsSkippedWhenMissingAndLoadedWhenThere) {
  // On the first load the table "order" does not exist, so its section is skipped while OCHECK's
  // section still loads.
  const std::vector<std::string> file = {
      "TABLECSV_order",
      "storeid,opdate,Desc,User,n",
      "'S001',#2024/01/31#,'a','u1',3.5",  // a decimal for an integer: its row statement
      "'S001',#2024/01/31#,'b',,7",
      "TABLECSV_OCHECK",
      "storeid,opdate,CheckNo",
      "'S001',#2024/01/31#,'C1'",
  };
  ASSERT_TRUE(LoadSEFile(Ctx(), PutFile("SE20240131_S001.txt", file), "S001", "2024/01/31"))
      << ErrLog();
  EXPECT_EQ(Rows("select CheckNo from OCHECK"), std::vector<std::string>{"C1"});

  // The table and two columns are quoted keywords. The file names the columns Desc and User in
  // mixed case and unquoted, and they must still match.
  Exec(
      "CREATE TABLE \"order\" (storeid varchar(12), opdate date, \"desc\" varchar(10), "
      "\"user\" varchar(10), n integer)");
  // One row of the day, to be replaced, and one of the day before, to stay.
  Exec(
      "INSERT INTO \"order\" VALUES ('S001','2024-01-31','old',NULL,1), "
      "('S001','2024-01-30','keep',NULL,1)");
  ASSERT_TRUE(LoadSEFile(Ctx(), PutFile("SE20240131_S001.txt", file), "S001", "2024/01/31"))
      << ErrLog();
  // The 3.5 was stored as 4 in the integer column, the empty value as NULL, the old row is gone
  // and the 01/30 row stays.
  EXPECT_EQ(Rows("select opdate, \"desc\", \"user\", n from \"order\" order by opdate, \"desc\""),
            (std::vector<std::string>{"2024/01/30|keep|NULL|1", "2024/01/31|a|u1|4",
                                      "2024/01/31|b|NULL|7"}));
  EXPECT_EQ(Rows("select CheckNo from OCHECK"), std::vector<std::string>{"C1"});
  EXPECT_EQ(ErrLog(), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, SEFileKeywordTest,
                         ::testing::Values(test::Backend::Libpq, test::Backend::Odbc),
                         test::BackendName);

// A line the import ignores is ignored whatever its bytes; a section header
// and a line that would be stored still fail the file.
TEST_F(SEFileTest, BytesThatAreNotCp950FailOnlyALineThatCounts) {
  // The OCHECK section follows every case, so its row shows whether the file loaded.
  const std::vector<std::string> ocheck = {"TABLECSV_OCHECK", "storeid,opdate,CheckNo",
                                           "'S001',#2024/01/31#,'C1'"};
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // followed by the OCHECK section
    bool loaded;
  };
  // Bytes that are not CP950 are allowed in lines that are never stored: lines before the first
  // header, a missing table's lines, and MATORDER's and M_SLIP's field and row lines. They still
  // fail the file when they sit in a section header or in a filled table's field line.
  const std::vector<Case> cases = {
      {"lines before the first header", {"FILEDATE_<bad>", "<bad>"}, true},
      {"a missing table's section", {"TABLECSV_NOSUCHTABLE", "a,<bad>", "'<bad>'", "<bad>"}, true},
      {"MATORDER's rows",
       {"TABLECSV_MATORDER", "storeid,opdate,MatCode", "'S001',#2024/01/31#,'<bad>'", "<bad>"},
       true},
      {"M_SLIP's field and row", {"TABLECSV_M_SLIP", "<bad>", "<bad>"}, true},
      {"a header in a missing table's section",
       {"TABLECSV_NOSUCHTABLE", "a", "1", "TABLECSV_<bad>", "a", "1"},
       false},
      {"the field line of a table that is filled",
       {"TABLECSV_OCHECK", "storeid,<bad>", "'S001'"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = c.lines;
    lines.insert(lines.end(), ocheck.begin(), ocheck.end());
    const std::string path = PutFileWithBadBytes("SE20240131_S001.txt", lines);
    // Whether the file loads decides each of the checks below.
    EXPECT_EQ(LoadSEFile(Ctx(), path, "S001", "2024/01/31"), c.loaded) << ErrLog();
    EXPECT_EQ(Rows("select CheckNo from OCHECK where storeid = 'S001' and opdate = '2024-01-31'"),
              std::vector<std::string>{c.loaded ? "C1" : "old"});
    // A loaded file is moved away; a failed one stays.
    EXPECT_EQ(fs::exists(path), !c.loaded);
    // Resets the store's day to the single old row for the next case.
    Exec("DELETE FROM OCHECK WHERE storeid = 'S001' and opdate = '2024-01-31'");
    Exec("INSERT INTO OCHECK (storeid, opdate, CheckNo) VALUES ('S001','2024-01-31','old')");
  }
}

// The file is read ahead in blocks while the rows before them are sent.
// A line many blocks in is still named exactly, and a load that stops while
// the reader waits on a full read-ahead ends it and leaves the file whole
// where it belongs.
TEST_F(SEFileTest, LinesManyBlocksInAreNamedExactly) {
  // Three blocks beyond what the reader keeps ahead, so the odd line is read only after earlier
  // blocks were already handed on.
  const long far =
      static_cast<long>(ReadAheadLines::kBlockLines * (ReadAheadLines::kBlocksAhead + 3));
  // A section of `count` rows whose row `odd` is `oddLine`.
  const auto section = [](const std::string& table, const std::string& cols, long count, long odd,
                          const std::string& oddLine) {
    std::vector<std::string> lines = {"TABLECSV_" + table, cols};
    for (long i = 1; i <= count; ++i)
      lines.push_back(i == odd ? oddLine : "'S001',#2024/01/31#,'C" + std::to_string(i) + "'");
    return lines;
  };
  const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::string ocheck = "storeid,opdate,CheckNo";
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string labelEnd;  // empty: loaded
    std::string message;   // what the error says
  };
  // In the third case the first section takes far + 2 lines and VCARDLOG's header and field lines
  // follow, so row 300 is line far + 304. In the last case an empty field line ends the file as
  // loaded while the next section, with its bad line, is still waiting to be read.
  const std::vector<Case> cases = {
      {"a piece that is not one literal",
       section("OCHECK", ocheck, 2 * far, far, "'S001',#2024/01/31#,C1"),
       "_ERR> Line: " + std::to_string(far + 2) + ", Rec: " + std::to_string(far) + ")",
       "not a single SQL literal or plain name: C1"},
      {"a line that is not CP950",
       section("OCHECK", ocheck, 2 * far, far, "'S001',#2024/01/31#,'<bad>'"),
       "_ERR> Line: " + std::to_string(far + 2) + ", Rec: " + std::to_string(far) + ")",
       "Line " + std::to_string(far + 2) + " is not CP950 text"},
      {"a second section's row",
       join(section("OCHECK", ocheck, far, 0, ""),
            section("VCARDLOG", "TxnDept,TxnDate,CardNo", far, 300, "'S001',#2024/01/31#,x")),
       "_ERR> Line: " + std::to_string(far + 304) + ", Rec: 300)",
       "not a single SQL literal or plain name: x"},
      {"an empty field line long before the end",
       join(join(section("OCHECK", ocheck, far, 0, ""), {"TABLECSV_MATORDER", ""}),
            section("OCHECK", ocheck, 2 * far, 1, "<bad>")),
       "", ""},
  };
  // Like the failure cases, each case overwrites the same file name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PutFileWithBadBytes("SE20240131_S001.txt", c.lines);
    const std::string errBefore = ErrLog();
    // A case with no label must load; any other case must fail.
    EXPECT_EQ(LoadSEFile(Ctx(), path, "S001", "2024/01/31"), c.labelEnd.empty());
    const std::string entry = ErrLog().substr(errBefore.size());
    if (!c.labelEnd.empty()) {
      EXPECT_NE(entry.find("(LoadSEFile_" + path + c.labelEnd), std::string::npos) << entry;
      EXPECT_NE(entry.find(c.message), std::string::npos) << entry;
      // A failure far into the file still keeps nothing of the rows sent before it.
      EXPECT_EQ(Rows("select CheckNo from OCHECK where storeid = 'S001' and opdate = '2024-01-31'"),
                std::vector<std::string>{"old"});
      EXPECT_TRUE(fs::exists(path));
    } else {
      // The unread bad line after the empty field line caused no error entry.
      EXPECT_EQ(entry, "");
      // Only the first section's far rows were stored.
      EXPECT_EQ(
          Count("select count(*) from OCHECK where storeid = 'S001' and opdate = '2024-01-31'"),
          far);
      EXPECT_FALSE(fs::exists(path));
      EXPECT_TRUE(InLog("SE20240131_S001.txt"));
    }
  }
}

TEST_F(SEFileTest, AMissingFileHasNoLineNumbers) {
  EXPECT_FALSE(LoadSEFile(Ctx(), incoming + "/SE20240131_S009.txt", "S009", "2024/01/31"));
  // With no file there is no line or record to name, so both places in the label stay empty.
  EXPECT_NE(ErrLog().find("_ERR> Line: , Rec: )"), std::string::npos) << ErrLog();
}

// The handling in the receive pass: names, message and application-log rows.
TEST_F(SEFileTest, HandlingLogsTheOutcome) {
  PutFile("SE20240131_S001.txt",
          {"TABLECSV_OCHECK", "storeid,opdate,CheckNo", "'S001',#2024/01/31#,'C1'"});
  PassFile pass;
  pass.name = "SE20240131_S001.txt";
  HandleSEFile(Ctx(), pass);
  // The handling turns the bare name into its path in the incoming directory and takes the store
  // id and business date from the name.
  EXPECT_EQ(pass.name, incoming + "/SE20240131_S001.txt");
  EXPECT_EQ(pass.storeID, "S001");
  EXPECT_EQ(pass.bizDate, "2024/01/31");
  EXPECT_EQ(pass.message, "成功轉入SE資料檔,檔名:" + incoming + "/SE20240131_S001.txt");
  // Two application-log rows per file: one with an empty UserID holding the store and date, then
  // one with the outcome.
  EXPECT_EQ(Rows("select UserID, ProgID, ActionID, LogMsg, Remark from xxAPLOG order by RNo"),
            (std::vector<std::string>{"|DD檔轉入|S001|2024/01/31|NULL",
                                      "S001|2024/01/31|DD檔轉入|轉入成功|OK"}));

  Exec("delete from xxAPLOG");
  // An upper-case .TXT name is handled too; its data line fails on a piece that is no literal.
  PutFile("SE20240131_S002.TXT",
          {"TABLECSV_OCHECK", "storeid,opdate,CheckNo", "'S002',#2024/01/31#,1)"});
  pass.name = "SE20240131_S002.TXT";
  HandleSEFile(Ctx(), pass);
  EXPECT_EQ(pass.storeID, "S002");
  EXPECT_EQ(pass.message, "SE資料檔轉入失敗,檔名:" + incoming + "/SE20240131_S002.TXT");
  // On failure the first log row carries the date, the failure words and the file's path.
  EXPECT_EQ(Rows("select UserID, ProgID, ActionID, LogMsg, Remark from xxAPLOG order by RNo"),
            (std::vector<std::string>{
                "|DD檔轉入|S002|2024/01/31轉入失敗檔名:" + incoming + "/SE20240131_S002.TXT|NULL",
                "S002|2024/01/31|DD檔轉入|轉入失敗|ERROR"}));
}

// An empty store id, "." and one with "..\" are refused. The file stays, one failure row is
// logged, and the store's day is unchanged.
TEST_F(SEFileTest, ANameWithoutAUsableStoreIsRefused) {
  struct Case {
    const char* name;
    const char* storeID;
  } cases[] = {
      {"SE20240131.txt", ""}, {"SE20240131_..txt", "."}, {"SE20240131_..\\S001.txt", "..\\S001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("delete from xxAPLOG");
    PutFile(c.name, {"TABLECSV_OCHECK", "storeid,opdate,CheckNo", "'S001',#2024/01/31#,'C1'"});
    PassFile pass;
    pass.name = c.name;
    HandleSEFile(Ctx(), pass);
    EXPECT_EQ(pass.storeID, c.storeID);
    EXPECT_EQ(pass.message, "SE資料檔轉入失敗,檔名:" + incoming + "/" + c.name);
    EXPECT_TRUE(fs::exists(incoming + "/" + c.name));
    EXPECT_EQ(Count("select count(*) from xxAPLOG where LogMsg = '轉入失敗' and Remark = 'ERROR'"),
              1);
    EXPECT_EQ(Rows("select CheckNo from OCHECK where storeid = 'S001' and opdate = '2024-01-31'"),
              std::vector<std::string>{"old"});
  }
}

TEST(SEFileNameTest, StoreIDFromTheName) {
  // The store id is the text after the first '_', without the .txt extension in either case.
  EXPECT_EQ(SEFileStoreID("SE20240131_S001.txt"), "S001");
  EXPECT_EQ(SEFileStoreID("SE20240131_S001.TXT"), "S001");
  // Later underscores belong to the store id.
  EXPECT_EQ(SEFileStoreID("SE20240131_S_01.txt"), "S_01");
  EXPECT_EQ(SEFileStoreID("SE20240131_.txt"), ".txt");  // ".txt" at the first position stays
  EXPECT_EQ(SEFileStoreID("_S001.txt"), "");  // "_" must be at the second position or later
  // A name with no '_' has no store id.
  EXPECT_EQ(SEFileStoreID("SE20240131.txt"), "");
}

}  // namespace
}  // namespace tovrak
