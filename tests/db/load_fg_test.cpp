// Loading query results into a grid.
#include <gtest/gtest.h>

#include "base/global_settings.h"
#include "db/hq_connection.h"
#include "db/load_fg.h"
#include "db_test_env.h"

namespace tovrak::test {
namespace {

// Each test starts from a temporary table g with two rows and a grid reset with the format string
// "a|b|c".
class LoadFGTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    OpenHQ();
    hq.get()->Execute(
        "CREATE TEMP TABLE g (id integer, name varchar(20), ShipDate date, "
        "ShipTime timestamp, FileDate timestamp, upddate timestamp)");
    // Row 1 fills every column and puts a tab in name; row 2 leaves all but id and upddate NULL,
    // so empty cells and a timestamp column without the calendar form can both be checked.
    hq.get()->Execute(
        "INSERT INTO g VALUES "
        "(1, 'a\tb', '2024-01-05', '2024-01-06 08:30:00', '2024-01-05 13:45:07', NULL), "
        "(2, NULL, NULL, NULL, NULL, '2024-02-01 00:00:00')");
    grid.Reset(3, 1);
    grid.SetFormatString("a|b|c");
  }
  Grid grid;
};

TEST_F(LoadFGTest, DatesNullsAndRowData) {
  // The calendar setting gives the display form of date cells: 2024-01-05 reads 24.01.05.
  GlobalSettings.Calendar = "YY.MM.DD";
  ASSERT_TRUE(LoadFG(hq.get(), grid,
                     "SELECT id, ShipDate, ShipTime, FileDate, UpdDate, name FROM g ORDER BY id"));
  // One header row, whose first cell is the first field of the format string, plus the two data
  // rows; one column per selected field.
  ASSERT_EQ(grid.Rows(), 3);
  EXPECT_EQ(grid.Cols(), 6);
  EXPECT_EQ(grid.TextMatrix(0, 0), "a");
  EXPECT_EQ(grid.TextMatrix(1, 0), "1");
  EXPECT_EQ(grid.TextMatrix(1, 1), "24.01.05");             // display form
  EXPECT_EQ(grid.TextMatrix(1, 2), "24.01.06");             // time of day dropped
  EXPECT_EQ(grid.TextMatrix(1, 3), "2024/01/05 13:45:07");  // FileDate keeps it
  EXPECT_EQ(grid.TextMatrix(1, 5), "a");                    // a tab spreads over cells
  EXPECT_EQ(grid.TextMatrix(2, 3), "");
  EXPECT_EQ(grid.TextMatrix(2, 4), "2024/02/01 00:00:00");
  EXPECT_EQ(grid.TextMatrix(2, 5), "");
  EXPECT_EQ(grid.RowData(1), 9);
  EXPECT_EQ(grid.RowData(2), 9);
}

TEST_F(LoadFGTest, AppendKeepsRowsAndAnEmptyResultClears) {
  ASSERT_TRUE(LoadFG(hq.get(), grid, "SELECT id FROM g WHERE id = 1"));
  // With the append flag the second result's rows follow the first's under the same header, so
  // three rows in all.
  ASSERT_TRUE(LoadFG(hq.get(), grid, "SELECT id FROM g WHERE id = 2", true));
  ASSERT_EQ(grid.Rows(), 3);
  EXPECT_EQ(grid.TextMatrix(1, 0), "1");
  EXPECT_EQ(grid.TextMatrix(2, 0), "2");

  // A result with no rows returns false and leaves only the header row.
  EXPECT_FALSE(LoadFG(hq.get(), grid, "SELECT id, name FROM g WHERE id = 3"));
  EXPECT_EQ(grid.Rows(), 1);
  EXPECT_EQ(grid.Cols(), 1);  // unchanged by an empty result
}

TEST_F(LoadFGTest, AFailingStatementIsShownWithItsText) {
  ASSERT_TRUE(LoadFG(hq.get(), grid, "SELECT id FROM g"));
  const std::string sql = "SELECT nosuch FROM g";
  // Appending a statement that fails returns false, shows one warning and writes the error file,
  // both carrying the statement text.
  EXPECT_FALSE(LoadFG(hq.get(), grid, sql, true));
  EXPECT_EQ(hq.get()->LastStatement(), sql);  // the failing statement, as the error shows it
  EXPECT_EQ(grid.Rows(), 3);                  // rows loaded before stay
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_NE(ui.warnings[0].text.find("LoadFG\r\npvSQL:" + sql), std::string::npos)
      << ui.warnings[0].text;
  EXPECT_NE(Slurp(dir / "Tovrak.ERR").find("pvSQL:" + sql), std::string::npos);
}

}  // namespace
}  // namespace tovrak::test
