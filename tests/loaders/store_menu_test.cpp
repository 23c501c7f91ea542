/*
 * Tests loading of a store menu file: an optional FILEDATE_ line, then TABLECSV_ sections, each a
 * line of field names followed by data lines. The fixture seeds both menu tables, and Menu()
 * renders them for whole-table comparison. A newer or undated file replaces each named table, logs
 * one xxAPLOG row and stores its date; any failing file leaves tables, log and date untouched.
 */
#include "loaders/store_menu.h"

#include <gtest/gtest.h>

#include "db/params.h"
#include "loader_test_env.h"

namespace tovrak {
namespace {

class StoreMenuTest : public test::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    Exec("INSERT INTO MenuType (TypeNo, TypeName) VALUES (1,'舊'),(9,'舊9')");
    Exec("INSERT INTO MenuItem (TypeNo, ItemName) VALUES (1,'舊品')");
    // Table x is only checked: a statement carried in by a section name or data line that dropped
    // it would make the later count of x fail.
    Exec("CREATE TABLE x (n integer)");
  }
  std::vector<std::string> Menu() {
    auto rows = Rows("select TypeNo, TypeName, SortNo from MenuType order by TypeNo");
    for (auto& r : Rows("select TypeNo, ItemCode, ItemName, Price from MenuItem order by ItemCode"))
      rows.push_back("item " + r);
    return rows;
  }
  // The seeded rows as Menu() renders them, with NULL for unset columns; tests that must change
  // nothing compare against this.
  const std::vector<std::string> before = {"1|舊|NULL", "9|舊9|NULL", "item 1|NULL|舊品|NULL"};
};

TEST_F(StoreMenuTest, ANewerFileReplacesItsTablesOnce) {
  PutFile("StoreMenu.txt",
          {"FILEDATE_2024/01/31 08:00:00", "TABLECSV_MenuType", "TypeNo,TypeName,SortNo",
           "1,'蛋糕',1", "2,'喜餅',", "TABLECSV_MenuItem", "TypeNo,ItemCode,ItemName,Price",
           "1,'C001','鮮奶油蛋糕',450", "2,'W001','綠豆椪',60.5"});
  // Eight hours before the file's date, so the file counts as newer and is loaded.
  SetParamValue(hq.get(), "LastFileDate", "2024/01/30 23:00:00");
  PassFile pass;
  pass.name = "StoreMenu.txt";
  ASSERT_TRUE(HandleStoreMenu(Ctx(), pass));
  EXPECT_EQ(pass.message, "更新Menu作業完成.");
  EXPECT_EQ(pass.fileDate, "2024/01/31 08:00:00");
  // Old type 9 is gone, so a section replaces its whole table; the empty SortNo field of type 2
  // becomes NULL.
  EXPECT_EQ(Menu(),
            (std::vector<std::string>{"1|蛋糕|1", "2|喜餅|NULL", "item 1|C001|鮮奶油蛋糕|450",
                                      "item 2|W001|綠豆椪|60.5"}));
  EXPECT_EQ(Rows("select ProgID, ActionID, LogMsg from xxAPLOG"),
            std::vector<std::string>{"Tovrak|StoreMenu|載入分店共用資料檔OK"});
  std::string stored;
  EXPECT_TRUE(getParamValue(hq.get(), "LastFileDate", stored));
  EXPECT_EQ(stored, "2024/01/31 08:00:00");

  PassFile again;
  again.name = "StoreMenu.txt";
  EXPECT_FALSE(HandleStoreMenu(Ctx(), again));  // not newer: nothing at all
  EXPECT_EQ(again.message, "");
  EXPECT_EQ(Count("select count(*) from xxAPLOG"), 1);
}

TEST_F(StoreMenuTest, WhetherTheFileIsNewer) {
  struct Case {
    std::vector<std::string> lines;
    const char* stored;  // nullptr: no parameter row
    bool load;
  } cases[] = {
      {{"TABLECSV_MenuType", "TypeNo", "1"}, "2099/01/01 00:00:00", true},  // no date: always
      {{"FILEDATE_2024/01/31 08:00:00"}, "2024/01/31 08:00:00", false},
      {{"FILEDATE_2024/01/31 08:00:00"}, "2024/01/30 23:00:00", true},
      {{"FILEDATE_2024/01/31 08:00:00"}, nullptr, true},
      {{"FILEDATE_2024/01/31 08:00:00"}, "", true},
  };
  // A file without a FILEDATE_ line loads whatever is stored; a dated one is refused when the
  // stored date equals it and loads when it is earlier or absent.
  for (const Case& c : cases) {
    Exec("delete from xxPARAM");
    if (c.stored) SetParamValue(hq.get(), "LastFileDate", c.stored);
    PutFile("StoreMenu.txt", c.lines);
    std::string date;
    EXPECT_EQ(CanUpdateData(Ctx(), "StoreMenu.txt", date), c.load)
        << (c.stored ? c.stored : "(none)");
  }
  std::string date;
  EXPECT_FALSE(CanUpdateData(Ctx(), "Missing.txt", date));
  EXPECT_NE(ErrLog().find("fmTovrak_CanUpdateData"), std::string::npos);
}

TEST_F(StoreMenuTest, AFailedFileLeavesEveryTableAsItWas) {
  // Each file fails differently: an unknown table after a good section, a section name with a
  // second statement, a data line that closes its values and adds one, a duplicate key, data
  // before any section, and a file ending after its field line.
  const std::vector<std::vector<std::string>> files = {
      {"FILEDATE_2024/02/01", "TABLECSV_MenuType", "TypeNo,TypeName", "1,'new'",
       "TABLECSV_NoSuchTable", "a", "1"},
      {"TABLECSV_MenuType", "TypeNo,TypeName", "1,'new'", "TABLECSV_MenuItem;DROP TABLE x",
       "TypeNo", "1"},
      {"TABLECSV_MenuType", "TypeNo,TypeName", "1,'new'", "2,1);DROP TABLE x;--"},
      {"TABLECSV_MenuType", "TypeNo,TypeName", "1,'new'", "1,'duplicate key'"},
      {"1,'before any section'", "TABLECSV_MenuType", "TypeNo,TypeName", "1,'new'"},
      {"TABLECSV_MenuType", "TypeNo,TypeName"},  // ends where a data line is wanted
  };
  SetParamValue(hq.get(), "LastFileDate", "2024/01/01");
  for (const auto& lines : files) {
    SCOPED_TRACE(lines.back());
    PutFile("StoreMenu.txt", lines);
    // The error log grows across files, so the search looks only at text this file added.
    const size_t errBefore = ErrLog().size();
    PassFile pass;
    pass.name = "StoreMenu.txt";
    // True even when loading fails; the failure shows only in the message.
    EXPECT_TRUE(HandleStoreMenu(Ctx(), pass));
    EXPECT_EQ(pass.message, "更新Menu作業失敗.");
    EXPECT_EQ(Menu(), before);
    EXPECT_EQ(Count("select count(*) from x"), 0);
    EXPECT_EQ(Count("select count(*) from xxAPLOG"), 0);
    EXPECT_NE(ErrLog().find("fmTCPSrv_LoadStoreMenu", errBefore), std::string::npos);
    std::string stored;
    getParamValue(hq.get(), "LastFileDate", stored);
    EXPECT_EQ(stored, "2024/01/01");
  }
}

TEST_F(StoreMenuTest, AnEmptyFieldLineEmptiesThatTableAndSucceeds) {
  // The empty field line leaves MenuType empty while MenuItem keeps its seeded row, and the load
  // still succeeds with one log row.
  PutFile("StoreMenu.txt", {"TABLECSV_MenuType", "", "TABLECSV_MenuItem", "TypeNo", "1"});
  EXPECT_TRUE(LoadStoreMenu(Ctx(), "StoreMenu.txt"));
  EXPECT_EQ(Menu(), std::vector<std::string>{"item 1|NULL|舊品|NULL"});
  EXPECT_EQ(Count("select count(*) from xxAPLOG where ActionID = 'StoreMenu'"), 1);
}

TEST_F(StoreMenuTest, NoIncomingDirectoryIsAQuietFalse) {
  PutFile("StoreMenu.txt", {"TABLECSV_MenuType", "TypeNo", "1"});
  for (const std::string& d : {std::string("  "), dir / "missing"}) {
    state.settings.OrderDir = d;
    std::string date;
    EXPECT_FALSE(CanUpdateData(Ctx(), "StoreMenu.txt", date));
    EXPECT_FALSE(LoadStoreMenu(Ctx(), "StoreMenu.txt"));
  }
  EXPECT_EQ(ErrLog(), "");
  EXPECT_EQ(Count("select count(*) from xxAPLOG"), 0);
  EXPECT_EQ(Menu(), before);
}

}  // namespace
}  // namespace tovrak
