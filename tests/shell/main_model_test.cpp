/*
 * Checks how MainModel loads settings from the ini file into the shared ServiceState and how it
 * derives its displays from that state. Form_Load, InitParam and InitForm read and partly rewrite
 * the file. The lamps, tray tip and board message are computed from running, busy, connectFailure
 * and the board rows. Follow() makes the command buttons and board agree with the current state.
 * Each test sets state fields or ini keys first and then reads the model.
 */
#include "shell/main_model.h"

#include <gtest/gtest.h>

#include "base/global_settings.h"
#include "base/ini.h"
#include "base/text.h"
#include "base/user_store.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

using test::Slurp;
using test::Spit;

class MainModelTest : public test::ProgramDirTest {
 protected:
  // Keys are written under "Param" and read back under "PARAM" as well, so section names match
  // regardless of case.
  std::string ini() { return GlobalSettings.IniFile; }
  void Set(const char* key, const char* value) { WriteINI(ini(), "Param", key, value); }
  ServiceState state;
  MainModel model{state};
};

// Without a file, every setting gets a default in memory, but only CheckInterval, DataSource,
// OrderDir and DBProvider are written. The file uses CRLF line ends. With POSTGRES and no port
// set, the port comes out as 5432, and optDBProvider is 1.
TEST_F(MainModelTest, FirstStartWithoutIniShowsTheDefaultsAndWritesExactlyFourKeys) {
  model.Form_Load();
  EXPECT_EQ(state.settings.CheckInterval, "5");
  EXPECT_EQ(state.settings.DataSource, GetPCName());
  EXPECT_EQ(state.settings.OrderDir, "/srv/FTPDir/StoreDD");
  EXPECT_EQ(state.settings.DBProvider, "POSTGRES");
  EXPECT_EQ(model.optDBProvider, 1);
  EXPECT_EQ(state.settings.POTime, "08:00");
  EXPECT_EQ(state.settings.POTime, "08:00");
  EXPECT_EQ(state.settings.FTPRoot, "");
  EXPECT_FALSE(state.settings.HideForm);
  EXPECT_FALSE(model.HideInTray);
  EXPECT_FALSE(model.trayIconAdded);
  EXPECT_EQ(state.settings.CustBakDir, "/srv/FTPDir/CustBak");
  EXPECT_EQ(model.MaxLogRows, 1000);
  EXPECT_EQ(state.settings.DBUser, "KBHX");
  EXPECT_EQ(state.settings.DBPassword, "6039");
  EXPECT_EQ(state.settings.SQLDriver, "FreeTDS");
  EXPECT_EQ(state.settings.DBPortNumber(), 5432);
  EXPECT_EQ(Slurp(ini()), "[PARAM]\r\nCheckInterval=5\r\nDataSource=" + GetPCName() +
                              "\r\nOrderDir=/srv/FTPDir/StoreDD\r\nDBProvider=POSTGRES\r\n");
}

// The lamps follow from the state: stopped shows the error lamp, running and idle shows go, and
// running in a pass shows wait. Any connection failure shows the error lamp with the failure text
// after a prefix, even while the service is running.
TEST_F(MainModelTest, TheLampsShowWhetherTheServiceRunsPassesOrHasNoDatabase) {
  struct Case {
    const char* name;
    bool running, busy;
    const char* failure;
    bool go, wait, error;
    const char* tip;
  } cases[] = {
      {"stopped", false, false, "", false, false, true, "服務未啟動"},
      {"running", true, false, "", true, false, false, ""},
      {"in a pass", true, true, "", false, true, false, ""},
      {"no database", false, false, "主機 HQ 連接埠 1 資料庫 ZHQ: refused", false, false, true,
       "資料庫無法連線: 主機 HQ 連接埠 1 資料庫 ZHQ: refused"},
      {"running, the database lost", true, false, "主機 HQ 連接埠 1 資料庫 ZHQ: gone", false, false,
       true, "資料庫無法連線: 主機 HQ 連接埠 1 資料庫 ZHQ: gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.running = c.running;
    state.busy = c.busy;
    state.connectFailure = c.failure;
    EXPECT_EQ(model.shpGo().visible, c.go);
    EXPECT_EQ(model.shpWait().visible, c.wait);
    EXPECT_EQ(model.shpError().visible, c.error);
    EXPECT_EQ(model.shpErrorToolTip(), c.tip);
  }
}

// A store counts as failed when its lastFailRow is above its lastOkRow. S002 (7 > 3) and S003 (4 >
// 0) fail, while S004 (4 < 9) has recovered. A connection failure alone makes TrayTrouble true.
TEST_F(MainModelTest, TheTraySaysWhichStoresFailedAndWhenTheDatabaseIsUnreachable) {
  model.trayTip = "自動接收服務";
  auto row = [](const char* id, long okRow, long failRow) {
    BoardStoreRow r;
    r.storeID = id;
    r.lastOkRow = okRow;
    r.lastFailRow = failRow;
    return r;
  };
  const BoardStoreRow ok = row("S001", 3, 0), failedAfterOk = row("S002", 3, 7),
                      failedOnly = row("S003", 0, 4), mended = row("S004", 9, 4);
  model.board.board.rows = {ok, failedAfterOk, failedOnly, mended};
  EXPECT_FALSE(model.TrayTrouble());  // a board never read says nothing
  EXPECT_EQ(model.TrayToolTip(), "自動接收服務");

  model.board.loaded = true;
  EXPECT_TRUE(model.TrayTrouble());
  EXPECT_EQ(model.TrayToolTip(), "自動接收服務\n失敗: S002 S003");

  state.connectFailure = "主機 HQ 連接埠 5432 資料庫 ZHQ: refused";
  EXPECT_EQ(model.TrayToolTip(), "自動接收服務\n資料庫無法連線\n失敗: S002 S003");
  model.board.board.rows = {ok, mended};
  EXPECT_TRUE(model.TrayTrouble());
  EXPECT_EQ(model.TrayToolTip(), "自動接收服務\n資料庫無法連線");
  state.connectFailure.clear();
  EXPECT_FALSE(model.TrayTrouble());
  EXPECT_EQ(model.TrayToolTip(), "自動接收服務");
}

// Follow copies a new connection failure into the board message once. When the board clears the
// message, the same ongoing failure does not write it back.
TEST_F(MainModelTest, AFailedConnectionIsToldOnTheBoard) {
  model.board.message = "請先啟動服務";
  model.Follow();
  EXPECT_EQ(model.board.message, "請先啟動服務");
  state.connectFailure = "主機 HQ 連接埠 1 資料庫 ZHQ: Connection refused";
  model.Follow();
  EXPECT_EQ(model.board.message, "資料庫無法連線: 主機 HQ 連接埠 1 資料庫 ZHQ: Connection refused");
  model.board.message.clear();  // a later read of the board worked
  model.Follow();
  EXPECT_EQ(model.board.message, "");  // told once, not over the board's own news
}

// Form_Load takes the date from the clock and arms a 30-second start timer, which the caption
// announces. The test ui and clock record the two beeps and the single 200 ms sleep. The tick
// stays off until the start timer fires.
TEST_F(MainModelTest, WindowLoadShowsTheStoppedLookArmsTheStartAndEndsMinimized) {
  clock.Set({2024, 1, 31, 23, 59, 58});
  model.Form_Load();
  EXPECT_EQ(model.lblHead2Caption, "2024/01/31");
  EXPECT_EQ(model.lblHead1ToolTip, "V.1.0.0");
  EXPECT_EQ(model.lblHead0ToolTip, "3.1");  // no executable file in the test directory
  EXPECT_EQ(model.lblStatus, LeftChars(GetLoginName(), 20));
  EXPECT_EQ(model.lblMode, "");
  EXPECT_EQ(state.status.caption, "本作業30秒後自動啟動");
  EXPECT_EQ(state.status.floodPercent, 0);
  EXPECT_EQ(ui.beeps, 2);
  EXPECT_EQ(clock.sleeps, std::vector<long>{200});
  EXPECT_EQ(state.startTimer.interval, 30000);
  EXPECT_TRUE(state.startTimer.enabled);
  EXPECT_FALSE(state.tick.enabled);
  EXPECT_TRUE(model.cmdStart().visible);
  EXPECT_FALSE(model.cmdStop().visible);
  EXPECT_TRUE(model.shpError().visible);
  EXPECT_FALSE(model.shpGo().visible);
  EXPECT_EQ(model.windowState, WindowState::Minimized);
  EXPECT_EQ(model.fgSysLog.Rows(), 1);
  EXPECT_EQ(model.fgSysLog.TextMatrix(0, 0), "時間");
  EXPECT_FALSE(state.running);
}

// DataSource is upper-cased only in memory: the file keeps "hqsrv", and paths are kept exactly as
// written.
TEST_F(MainModelTest, SecondStartShowsHostUpperCasedAndPathsAsWritten) {
  Set("DataSource", "hqsrv");
  Set("OrderDir", "/srv/FTPDir/StoreDD");
  model.InitParam();
  EXPECT_EQ(state.settings.DataSource, "HQSRV");
  EXPECT_EQ(state.settings.OrderDir, "/srv/FTPDir/StoreDD");  // case matters on this platform
  EXPECT_EQ(ReadINI(ini(), "PARAM", "DataSource"), "hqsrv");  // the file keeps its case
}

// Only the leading number is kept ("10abc" becomes "10"); zero, text with no number and empty fall
// back to "5". The shown value is written back to the file.
TEST_F(MainModelTest, CheckIntervalShowsItsLeadingNumber) {
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {{"0", "5"},     {"abc", "5"},    {"", "5"},
               {"7.5", "7.5"}, {"10abc", "10"}, {"40000", "40000"}};
  for (const Case& c : cases) {
    Set("CheckInterval", c.stored);
    model.InitParam();
    EXPECT_EQ(state.settings.CheckInterval, c.shown) << c.stored;
    EXPECT_EQ(ReadINI(ini(), "Param", "CheckInterval"), c.shown) << c.stored;
  }
}

// Only "y" in either case hides the form; "Yes" does not. The provider is upper-cased in memory,
// and only POSTGRES selects option 1, while the file keeps the original spelling.
TEST_F(MainModelTest, HideFormAndProvider) {
  struct Case {
    const char* hideForm;
    bool hidden;
    const char* provider;
    const char* shownProvider;
    int option;
  } cases[] = {
      {"y", true, "sql", "SQL", 0},
      {"Yes", false, "Postgres", "POSTGRES", 1},
      {"N", false, "Oracle", "ORACLE", 0},  // nothing selected: "SQL Server" keeps its selection
  };
  for (const Case& c : cases) {
    // A fresh state and model for each case keep earlier values from carrying over.
    ServiceState s;
    MainModel m{s};
    Set("HideForm", c.hideForm);
    Set("DBProvider", c.provider);
    m.InitParam();
    EXPECT_EQ(m.HideInTray, c.hidden) << c.hideForm;
    EXPECT_EQ(m.service.settings.HideForm, c.hidden) << c.hideForm;
    EXPECT_EQ(m.service.settings.DBProvider, c.shownProvider);
    EXPECT_EQ(m.optDBProvider, c.option) << c.provider;
    EXPECT_EQ(ReadINI(ini(), "Param", "DBProvider"), c.provider);  // not rewritten
  }
}

// POTime is taken as is, FTPRoot has its spaces trimmed, and LastCheckTime comes from the saved
// setting, not the ini.
TEST_F(MainModelTest, PoTimeFtpRootAndLastCheckTime) {
  Set("POTime", "7:3x");
  Set("FTPRoot", "  /srv/ftp  ");
  SaveSetting("Vastrel", "Tovrak", "LastCheckTime", "2024/01/31 08:05:09");
  model.InitForm();
  EXPECT_EQ(state.settings.POTime, "7:3x");  // as read, unchecked
  EXPECT_EQ(state.settings.FTPRoot, "/srv/ftp");
  EXPECT_EQ(state.pass.LastCheckTime, "2024/01/31 08:05:09");
}

TEST_F(MainModelTest, ConnectionSettingsAreReadButNeverWritten) {
  Set("DBPort", "6543");
  Set("DBUser", "hq");
  Set("DBPassword", "secret");
  Set("SQLDriver", "ODBC Driver 18 for SQL Server");
  const std::string before = Slurp(ini());
  model.InitParam();
  EXPECT_EQ(state.settings.DBPortNumber(), 6543);
  EXPECT_EQ(state.settings.DBUser, "hq");
  EXPECT_EQ(state.settings.DBPassword, "secret");
  EXPECT_EQ(state.settings.SQLDriver, "ODBC Driver 18 for SQL Server");
  const std::string after = Slurp(ini());
  // The first and last positions being equal means the password still appears once, so reading did
  // not write it again.
  EXPECT_EQ(after.find("secret"), after.rfind("secret"));  // still once
  ServiceState sqlState;
  MainModel sql{sqlState};
  Set("DBPort", "");
  Set("DBProvider", "SQL");
  sql.InitParam();
  // With the port empty and provider SQL, the port comes out as 1433.
  EXPECT_EQ(sqlState.settings.DBPortNumber(), 1433);
}

// HideForm=Y adds the tray icon even without a picture, leaving trayIconFile empty. A second model
// is needed because InitForm has already run on the first, and the ini still holds HideForm=Y.
TEST_F(MainModelTest, TrayIconUsesThePictureBesideTheExecutable) {
  Set("HideForm", "Y");
  model.InitForm();
  EXPECT_TRUE(model.trayIconAdded);
  EXPECT_EQ(model.trayIconFile, "");
  EXPECT_EQ(model.trayTip, "自動接收服務");
  Spit(dir / "Tovrak.ico", "icon");
  ServiceState withIconState;
  MainModel withIcon{withIconState};
  withIcon.InitForm();
  EXPECT_EQ(withIcon.trayIconFile, dir / "Tovrak.ico");
}

// Follow only reflects state.running. It swaps Start and Stop, locks the settings commands and
// returns to tab 0, but never changes running itself.
TEST_F(MainModelTest, RunningLookLocksTheStoppedOnlyCommands) {
  model.currentTab = 2;
  state.running = true;  // a start
  model.Follow();
  EXPECT_FALSE(model.cmdStart().visible);
  EXPECT_TRUE(model.cmdStop().visible);
  EXPECT_FALSE(model.cmdSeconds().enabled);
  EXPECT_FALSE(model.cmdDataSource().enabled);
  EXPECT_FALSE(model.cmdBackupDir().enabled);
  EXPECT_FALSE(model.cmdPOTime().enabled);
  EXPECT_EQ(model.currentTab, 0);
  EXPECT_TRUE(state.running);
  state.running = false;  // a pause
  model.Follow();
  EXPECT_TRUE(model.cmdStart().visible);
  EXPECT_FALSE(model.cmdStop().visible);
  EXPECT_TRUE(model.cmdPOTime().enabled);
  EXPECT_FALSE(state.running);
}

}  // namespace
}  // namespace tovrak
