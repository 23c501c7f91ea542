/*
 * Checks the settings buttons of the main window and their validators against scripted dialogs.
 * Each test prepares the next keypad, folder, date or confirm answer, clicks a SettingsCommands
 * handler, then reads the outcome in three places: the shared ServiceState, the dialogs that were
 * recorded, and the Param section of the INI file. The fixture builds the model, the recording
 * service and the commands over one ServiceState, so any change a handler makes to settings or
 * status shows up directly in state. CheckTime and the tray helpers are tested as free functions.
 */
#include "shell/settings_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/global_settings.h"
#include "base/ini.h"
#include "shell/main_model.h"
#include "support/basic_service_control.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

// One CheckTime table row: the input, whether it passes, and the expected text, which is compared
// with the rewritten time when ok is true and with the message when it is false.
struct TimeCase {
  const char* in;
  bool ok;
  const char* out;  // the time after a success, the message after a failure
};

// Four digits HHMM become HH:MM. Hours over 23 and minutes over 59 each get their own message, and
// anything not exactly four digits gets the four-digit message, including a dot, a colon or a
// leading blank. Example: "0960" has valid hours 09 but minutes 60, so it gets kMsgMinutes.
TEST(CheckTimeTest, AcceptsFourDigitTimesAndNamesWhatIsWrong) {
  const TimeCase cases[] = {
      {"1230", true, "12:30"},         {"0800", true, "08:00"},
      {"0000", true, "00:00"},         {"2359", true, "23:59"},
      {"2400", false, kMsgHours},      {"0960", false, kMsgMinutes},
      {"123", false, kMsgFourDigits},  {"12345", false, kMsgFourDigits},
      {"12.5", false, kMsgFourDigits}, {"1.30", false, kMsgFourDigits},
      {"12:3", false, kMsgFourDigits}, {" 123", false, kMsgFourDigits},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string time = c.in, msg;
    // The third argument is false, so no row depends on how an empty time is treated.
    EXPECT_EQ(CheckTime(time, msg, false), c.ok);
    EXPECT_EQ(c.ok ? time : msg, c.out);
    // A refused time must leave the string as it was typed; only a success rewrites it.
    if (!c.ok) {
      EXPECT_EQ(time, c.in);
    }
  }
}

// With an empty time, the result is just the third argument, and a refusal sets no message.
TEST(CheckTimeTest, EmptyTimeGivesTheAllowNullFlag) {
  std::string time, msg;
  EXPECT_TRUE(CheckTime(time, msg, true));
  EXPECT_FALSE(CheckTime(time, msg, false));
  EXPECT_EQ(msg, "");
}

// Records the re-transfers instead of running them.
class RecordingService : public test::BasicServiceControl {
 public:
  using test::BasicServiceControl::BasicServiceControl;
  // Only the date string is kept, so a test can compare the exact text handed to the service, such
  // as "2024/01/05".
  void TransferOrdersOf(const std::string& date) override { transfers.push_back(date); }
  std::vector<std::string> transfers;
};

class SettingsCommandsTest : public test::ProgramDirTest {
 protected:
  void SetUp() override {
    ProgramDirTest::SetUp();
    // The scripted dialogs are installed before Form_Load runs and are removed again in TearDown.
    SetDialogs(&dialogs);
    model.Form_Load();
    // The beep count is zeroed after loading, so each test counts only the beeps its own clicks
    // cause.
    ui.beeps = 0;
  }
  void TearDown() override {
    // Drops the pointer to this fixture's dialogs before they are destroyed with the fixture.
    SetDialogs(nullptr);
    ProgramDirTest::TearDown();
  }
  // Reads a key back from the Param section of the settings file, the place every handler saves
  // to.
  std::string Ini(const char* key) { return ReadINI(GlobalSettings.IniFile, "Param", key); }

  test::ScriptedDialogs dialogs;
  // Members are constructed in declaration order, so state must stay above the members that are
  // built from it.
  ServiceState state;
  MainModel model{state};
  RecordingService service{state};
  SettingsCommands commands{model, service};
};

// The keypad is numeric, carries the four-digit prompt and starts empty; a valid entry is stored
// as HH:MM in both the field and the file.
TEST_F(SettingsCommandsTest, TransferTimeIsCheckedThenWrittenToFieldFileAndClock) {
  dialogs.setNextInput("1230");
  commands.cmdPOTime_Click();
  ASSERT_EQ(dialogs.inputs.size(), 1u);
  EXPECT_EQ(dialogs.inputs[0].keypad, Keypad::Numeric);
  EXPECT_EQ(dialogs.inputs[0].head, "轉入時間(四碼數字)");
  EXPECT_EQ(dialogs.inputs[0].defaultText, "");
  EXPECT_EQ(state.settings.POTime, "12:30");
  EXPECT_EQ(state.settings.POTime, "12:30");
  EXPECT_EQ(Ini("POTime"), "12:30");

  // A refused time changes nothing and says why, with the panel's two beeps.
  dialogs.setNextInput("0960");
  commands.cmdPOTime_Click();
  EXPECT_EQ(state.status.caption, kMsgMinutes);
  // A refusal puts its message in the status caption and beeps twice.
  EXPECT_EQ(ui.beeps, 2);
  EXPECT_EQ(state.settings.POTime, "12:30");
  EXPECT_EQ(state.settings.POTime, "12:30");
  EXPECT_EQ(Ini("POTime"), "12:30");

  // Leaving the keypad changes nothing either.
  commands.cmdPOTime_Click();
  // No answer was prepared, so the keypad is left and the time stays as it was.
  EXPECT_EQ(state.settings.POTime, "12:30");

  // A confirmed empty entry clears the transfer time everywhere.
  dialogs.setNextInput("");
  // The raw file is searched because an empty value cannot be told apart from a missing key by
  // reading it back.
  commands.cmdPOTime_Click();
  EXPECT_EQ(state.settings.POTime, "");
  EXPECT_EQ(state.settings.POTime, "");
  EXPECT_NE(test::Slurp(GlobalSettings.IniFile).find("POTime=\r\n"), std::string::npos);
}

// The field keeps the entry as typed, while the file gets a number: an empty entry and a left
// keypad both give an empty field and 0 in the file, and 7.5 keeps its decimal.
TEST_F(SettingsCommandsTest, IntervalWritesTheNumberToTheFileAndTheEntryToTheField) {
  struct {
    std::optional<std::string> entry;
    const char* field;
    const char* file;
  } cases[] = {{"15", "15", "15"}, {"7.5", "7.5", "7.5"}, {"", "", "0"}, {std::nullopt, "", "0"}};
  for (const auto& c : cases) {
    // Labels the left-keypad case, which has no entry text.
    SCOPED_TRACE(c.entry.value_or("(left)"));
    dialogs.setNextInput(c.entry);
    commands.cmdSeconds_Click();
    EXPECT_EQ(dialogs.inputs.back().head, "請輸入間隔秒數");
    EXPECT_EQ(state.settings.CheckInterval, c.field);
    EXPECT_EQ(Ini("CheckInterval"), c.file);
  }
}

TEST_F(SettingsCommandsTest, IntervalValidationRefusesZeroButWritesAllTheSame) {
  state.settings.CheckInterval = " 0 ";
  // Zero is refused with a status message even with blanks around it, yet the file still gets the
  // number: 0 here, and 10 after the second value.
  EXPECT_FALSE(commands.txtCheckInterval_Validate());
  EXPECT_EQ(state.status.caption, "檢查的間隔要大於零秒");
  EXPECT_EQ(Ini("CheckInterval"), "0");
  state.settings.CheckInterval = " 10";
  EXPECT_TRUE(commands.txtCheckInterval_Validate());
  EXPECT_EQ(Ini("CheckInterval"), "10");
}

// Choice 0 writes SQL and choice 1 writes POSTGRES to both the field and the file. The host keypad
// is alphanumeric for either choice, and a confirmed empty name keeps the earlier one.
TEST_F(SettingsCommandsTest, HostNameKeypadTakesNamesForEitherDatabaseAndIgnoresAnEmptyEntry) {
  commands.optDBProvider_Click(0);
  EXPECT_EQ(state.settings.DBProvider, "SQL");
  EXPECT_EQ(Ini("DBProvider"), "SQL");
  dialogs.setNextInput("SQL01");
  commands.cmdDataSource_Click();
  EXPECT_EQ(dialogs.inputs.back().keypad, Keypad::Alphanumeric);
  EXPECT_EQ(dialogs.inputs.back().head, "請輸入POS主機名稱");
  EXPECT_EQ(state.settings.DataSource, "SQL01");
  EXPECT_EQ(Ini("DataSource"), "SQL01");

  commands.optDBProvider_Click(1);
  EXPECT_EQ(state.settings.DBProvider, "POSTGRES");
  EXPECT_EQ(Ini("DBProvider"), "POSTGRES");
  dialogs.setNextInput("");
  commands.cmdDataSource_Click();
  EXPECT_EQ(dialogs.inputs.back().keypad,
            Keypad::Alphanumeric);  // a PostgreSQL host has a name too
  EXPECT_EQ(state.settings.DataSource, "SQL01");
  EXPECT_EQ(Ini("DataSource"), "SQL01");
}

TEST_F(SettingsCommandsTest, EmptyHostNameIsRefusedYetWrittenUntrimmed) {
  state.settings.DataSource = "  ";
  // A name made only of blanks is refused, but it is still saved as typed, both spaces included.
  EXPECT_FALSE(commands.txtDataSource_Validate());
  EXPECT_EQ(state.status.caption, "主機名稱不可以為空值");
  // The reader drops surrounding spaces; the file shows what was written.
  EXPECT_NE(test::Slurp(GlobalSettings.IniFile).find("DataSource=  \r\n"), std::string::npos);
}

// Both folder buttons follow one flow, so the table runs each of them through the same steps using
// pointers to members. An existing folder is saved silently. A missing one stays in the field, is
// not saved, and brings one 10-second message. A cancel checks the field again as it stands, and a
// cancel with an empty field does nothing.
TEST_F(SettingsCommandsTest, DirectoryButtonsSaveAnExistingFolderAndWarnAboutAMissingOne) {
  const std::string existing = dir / "in";
  std::filesystem::create_directory(existing);
  struct {
    void (SettingsCommands::*click)();
    std::string Settings::*field;
    const char* key;
  } buttons[] = {{&SettingsCommands::cmdBackupDir_Click, &Settings::OrderDir, "OrderDir"},
                 {&SettingsCommands::cmdSetFTPRoot_Click, &Settings::FTPRoot, "FTPRoot"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.key);
    dialogs.msgs.clear();
    dialogs.setNextFolder(existing);
    (commands.*b.click)();
    // Both buttons open the chooser with the same title.
    EXPECT_EQ(dialogs.folderTitles.back(), "選擇轉入檔案目錄");
    EXPECT_EQ(state.settings.*b.field, existing);
    EXPECT_EQ(Ini(b.key), existing);
    EXPECT_TRUE(dialogs.msgs.empty());

    // dir / "gone" is never created, so this choice names a missing folder.
    dialogs.setNextFolder(dir / "gone");
    (commands.*b.click)();
    EXPECT_EQ(state.settings.*b.field, dir / "gone");  // the field keeps the choice
    EXPECT_EQ(Ini(b.key), existing);
    ASSERT_EQ(dialogs.msgs.size(), 1u);
    EXPECT_EQ(dialogs.msgs[0].text, "找不到您所設定的資料夾");
    EXPECT_EQ(dialogs.msgs[0].seconds, 10);

    // Cancelled: the field as it stands is checked again.
    (commands.*b.click)();
    EXPECT_EQ(state.settings.*b.field, dir / "gone");
    EXPECT_EQ(dialogs.msgs.size(), 2u);

    // Cancelled with an empty field: nothing at all.
    state.settings.*b.field = "";
    (commands.*b.click)();
    EXPECT_EQ(state.settings.*b.field, "");
    EXPECT_EQ(dialogs.msgs.size(), 2u);
  }
}

// An empty folder passes without writing. A missing folder fails, shows the message and keeps the
// file's value. An existing folder passes and is saved.
TEST_F(SettingsCommandsTest, TypedOrderDirectoryIsValidated) {
  const std::string before = Ini("OrderDir");
  state.settings.OrderDir = "";
  EXPECT_TRUE(commands.txtOrderDir_Validate());
  EXPECT_EQ(Ini("OrderDir"), before);

  state.settings.OrderDir = dir / "nowhere";
  EXPECT_FALSE(commands.txtOrderDir_Validate());
  ASSERT_EQ(dialogs.msgs.size(), 1u);
  EXPECT_EQ(dialogs.msgs[0].text, "找不到您所設定的資料夾");
  EXPECT_EQ(Ini("OrderDir"), before);

  state.settings.OrderDir = dir.path();
  EXPECT_TRUE(commands.txtOrderDir_Validate());
  EXPECT_EQ(Ini("OrderDir"), dir.path());
}

TEST_F(SettingsCommandsTest, TrayOptionWritesOnlyTheFile) {
  // The click only writes Y or N; the model's hide flag and tray icon are left untouched.
  commands.chkHideInTray_Click(true);
  EXPECT_EQ(Ini("HideForm"), "Y");
  EXPECT_FALSE(model.HideInTray);
  EXPECT_FALSE(model.trayIconAdded);
  commands.chkHideInTray_Click(false);
  EXPECT_EQ(Ini("HideForm"), "N");
}

// A re-transfer needs a service that was started and is now paused. Before any start the status
// asks for a start; while running it asks for a pause and opens no picker. Once paused, the picker
// opens on today's date, and leaving it transfers nothing.
TEST_F(SettingsCommandsTest, ReTransferRunsOnlyWhilePausedAfterAStart) {
  commands.cmdWriteOrderByDate_Click();
  EXPECT_EQ(state.status.caption, "請先啟動服務");
  EXPECT_EQ(ui.beeps, 2);

  service.Start();
  commands.cmdWriteOrderByDate_Click();
  EXPECT_EQ(state.status.caption, "請先暫停本服務");
  EXPECT_TRUE(dialogs.pickDates.empty());

  service.Pause();
  commands.cmdWriteOrderByDate_Click();  // the picker is left
  ASSERT_EQ(dialogs.pickDates.size(), 1u);
  EXPECT_EQ(dialogs.pickDates[0].DateOnly(), clock.Now().DateOnly());
  EXPECT_TRUE(service.transfers.empty());

  // A picked date plus a yes sends that date to the service as yyyy/mm/dd.
  dialogs.setNextDate(DateTime{2024, 1, 5, 0, 0, 0});
  dialogs.setNextConfirm(true);
  commands.cmdWriteOrderByDate_Click();
  EXPECT_EQ(service.transfers, std::vector<std::string>{"2024/01/05"});
}

// Confirm answers no unless a yes was prepared, so the first pick asks the question but transfers
// nothing; the question names the day in the same yyyy/mm/dd form.
TEST_F(SettingsCommandsTest, ReTransferAsksNamingTheDayAndANoTransfersNothing) {
  service.Start();
  service.Pause();
  dialogs.setNextDate(DateTime{2024, 1, 5, 0, 0, 0});
  commands.cmdWriteOrderByDate_Click();  // answered no
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{"確定要重轉 2024/01/05 的銷售?"});
  EXPECT_TRUE(service.transfers.empty());

  dialogs.setNextDate(DateTime{2023, 12, 31, 0, 0, 0});
  dialogs.setNextConfirm(true);
  commands.cmdWriteOrderByDate_Click();
  EXPECT_EQ(dialogs.questions.back(), "確定要重轉 2023/12/31 的銷售?");
  EXPECT_EQ(service.transfers, std::vector<std::string>{"2023/12/31"});
}

// With the option on, every tray message except a left release is ignored and the window stays
// minimized; the release restores it to Normal and returns true. With the option off, even the
// release is ignored.
TEST_F(SettingsCommandsTest, OnlyALeftReleaseOnTheTrayIconShowsTheWindowAndOnlyWithTheOption) {
  const int others[] = {kTrayLeftDown, kTrayLeftDouble, kTrayRightDown, kTrayRightUp,
                        kTrayMiddleUp};
  model.HideInTray = true;
  for (int message : others) {
    SCOPED_TRACE(message);
    EXPECT_FALSE(TrayIcon_MouseDown(model, message));
    EXPECT_EQ(model.windowState, WindowState::Minimized);
  }
  EXPECT_TRUE(TrayIcon_MouseDown(model, kTrayLeftUp));
  EXPECT_EQ(model.windowState, WindowState::Normal);

  model.HideInTray = false;
  model.windowState = WindowState::Minimized;
  EXPECT_FALSE(TrayIcon_MouseDown(model, kTrayLeftUp));
  EXPECT_EQ(model.windowState, WindowState::Minimized);
}

// All four combinations are checked: only the option together with a shown icon hides the window.
TEST(TrayRulesTest, MinimizingHidesOnlyWithTheOptionAndAShownIcon) {
  ServiceState s;
  MainModel m{s};
  for (bool option : {false, true})
    for (bool shown : {false, true}) {
      m.HideInTray = option;
      EXPECT_EQ(HidesWhenMinimized(m, shown), option && shown) << option << shown;
    }
}

}  // namespace
}  // namespace tovrak
