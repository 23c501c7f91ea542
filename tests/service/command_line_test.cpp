/*
 * Tests the command-line parser, the answers it leads to and the printed store board.
 * ParseCommandLine turns the arguments into a CommandLine holding an action, the option it
 * refused, the two directories and the board's day and format. AnswerCommandLine writes that
 * answer to the streams it is given and returns an exit code. BoardOutput and BoardExitCode render
 * a StoreBoard, here the four stores of SampleBoard, as text, CSV or JSON lines and as an exit
 * code.
 */
#include "service/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "service/print_board.h"

namespace tovrak {
namespace {

using Action = CommandLine::Action;

// Each case pairs an argument list with the action it must give and the option it must refuse. The
// first action asked wins, so "--version --help" gives Version. A word left after "--help" is
// refused, and an empty argument is refused too; its refused text is then empty, so only the
// action tells it from a plain run.
TEST(CommandLineTest, OnlyTheKnownOptionsAreTaken) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string refused;
  } cases[] = {
      {{}, Action::Run, ""},
      {{"--help"}, Action::Help, ""},
      {{"--version"}, Action::Version, ""},
      {{"--version", "--help"}, Action::Version, ""},  // the first one asked
      {{"--bogus"}, Action::Refused, "--bogus"},
      {{"--help", "extra"}, Action::Refused, "extra"},
      {{"-help"}, Action::Refused, "-help"},
      {{"--HELP"}, Action::Refused, "--HELP"},
      {{""}, Action::Refused, ""},
      // Not even the window toolkit's own options: the INI is the configuration.
      {{"-platform", "offscreen"}, Action::Refused, "-platform"},
  };
  // The arguments are printed with any failed expectation so that the failing case can be found.
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.args);
    EXPECT_EQ(line.refused, c.refused) << testing::PrintToString(c.args);
  }
}

// What each answer prints, where, and its exit code.
TEST(CommandLineTest, AnswersGoToTheirStreamWithTheirExitCode) {
  // An exit code of -1 belongs to the no-argument case, which prints nothing on either stream.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;  // texts that must appear
  } cases[] = {
      {{}, -1, "", ""},
      {{"--help"}, 0, "用法: Tovrak [選項]", ""},
      {{"--version"}, 0, "Tovrak 自動接收服務 V.", ""},
      {{"--bogus"}, 2, "", "Tovrak: 不明的選項: --bogus"},
      {{"--board", "--format=xml"}, 2, "", "不明的選項: --format=xml"},
      {{"--format=csv"}, 2, "", "不明的選項: --format=csv"},  // only after --board
  };
  for (const Case& c : cases) {
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    // Each stream writes into a growing buffer in memory; the pointer and size are only sure to be
    // current once the stream is closed, so the strings are built after the fclose calls.
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    EXPECT_EQ(AnswerCommandLine(ParseCommandLine(c.args), "Tovrak", out, err), c.code);
    std::fclose(out);
    std::fclose(err);
    const std::string o(outText, outSize), e(errText, errSize);
    // The buffers were allocated by open_memstream, and the caller must free them once their text
    // has been copied.
    std::free(outText);
    std::free(errText);
    SCOPED_TRACE(testing::PrintToString(c.args));
    // An empty expected text means the stream must stay wholly empty; otherwise the text only has
    // to appear somewhere in it.
    if (c.out.empty())
      EXPECT_EQ(o, "");
    else
      EXPECT_NE(o.find(c.out), std::string::npos) << o;
    if (c.err.empty())
      EXPECT_EQ(e, "");
    else
      EXPECT_NE(e.find(c.err), std::string::npos) << e;
  }
  EXPECT_NE(HelpText("Tovrak").find("--version"), std::string::npos);
  EXPECT_NE(HelpText("Tovrak").find("Tovrak.INI"), std::string::npos);
}

// "--format=" only sets the board's format, and a board without it is rendered as "text".
TEST(CommandLineTest, BoardDateAndFormat) {
  const CommandLine line = ParseCommandLine({"--board", "2024/01/31", "--format=json"});
  EXPECT_EQ(line.action, Action::Board);
  EXPECT_EQ(line.boardDate, "2024/01/31");
  EXPECT_EQ(line.boardFormat, "json");
  EXPECT_EQ(ParseCommandLine({"--board", "--format=csv"}).boardFormat, "csv");
  EXPECT_EQ(ParseCommandLine({"--board"}).boardFormat, "text");
}

// The directories go with the service and with every answer; each needs one.
TEST(CommandLineTest, DirectoriesComeWithAnyAction) {
  // An option's value is the next argument whatever it looks like, so "--config --help" names a
  // directory called "--help". "--board" followed by another option takes no day. A missing or
  // empty value refuses the option itself, and the "--config=/etc/a" form is refused whole.
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string config, data, boardDate, refused;
  } cases[] = {
      {{"--config", "/etc/tovrak"}, Action::Run, "/etc/tovrak", "", "", ""},
      {{"--data", "/var/lib/tovrak", "--config", "/etc/tovrak"},
       Action::Run,
       "/etc/tovrak",
       "/var/lib/tovrak",
       "",
       ""},
      {{"--config", "/etc/a", "--board", "2024/01/31"},
       Action::Board,
       "/etc/a",
       "",
       "2024/01/31",
       ""},
      {{"--board", "--config", "/etc/a"}, Action::Board, "/etc/a", "", "", ""},  // not a day
      {{"--config", "--help"}, Action::Run, "--help", "", "", ""},  // a directory, whatever its
                                                                    // name
      {{"--config"}, Action::Refused, "", "", "", "--config"},
      {{"--data", ""}, Action::Refused, "", "", "", "--data"},
      {{"--config=/etc/a"}, Action::Refused, "", "", "", "--config=/etc/a"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.configDir, c.config);
    EXPECT_EQ(line.dataDir, c.data);
    EXPECT_EQ(line.boardDate, c.boardDate);
    EXPECT_EQ(line.refused, c.refused);
  }
  EXPECT_NE(HelpText("Tovrak").find("--config"), std::string::npos);
  EXPECT_NE(HelpText("Tovrak").find("--data"), std::string::npos);
}

// Columns of UTF-8 text on a terminal (a CJK character takes two).
size_t Columns(const std::string& text) {
  // Bytes of the form 10xxxxxx continue a character and are skipped. A lead byte of 0xE0 or above
  // counts two columns and any other lead byte one. For example, "001 台北" has 4 one-byte
  // characters and 2 three-byte ones, so 4 + 2×2 = 8 columns.
  size_t cols = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) cols += c >= 0xE0 ? 2 : 1;
  return cols;
}

// A red store with a long failure, a late one, a silent one and a complete one.
StoreBoard SampleBoard() {
  // The name with a comma tests CSV quoting, and the long name and long message test the width
  // limit. The rows are pushed in the order complete, late, silent, red, which ExitCodes relies
  // on.
  StoreBoard board;
  board.day = {2024, 1, 31, 0, 0, 0};
  BoardStoreRow complete, late, silent, red;
  complete.storeID = "001";
  complete.storeName = "台北門市";
  complete.orders = 1;
  complete.lastOrder = "2024/01/31 09:05:00";
  complete.dailyLoaded = true;
  complete.dailyTime = "2024/01/31 07:30:12";
  complete.dailyFile = "SE20240130_001.txt";
  complete.lastOkRow = 3;
  late.storeID = "002";
  late.storeName = "桃園門市";
  late.orderDue = "2024/01/31 09:00:00";
  late.late = true;
  silent.storeID = "003";
  silent.storeName = "新竹門市,二店";
  red.storeID = "004";
  red.storeName = "一個名字很長很長很長的門市";
  red.orders = 12;
  red.lastOrder = "2024/01/31 09:05:00";
  red.lastFailure = "2024/01/31 10:00:00";
  // The double quotes in the message test CSV's doubled quotes and JSON's backslash escapes.
  red.failureMessage =
      "PO訂單轉入失敗 檔名:PO240131S004-3.txt \"Table不存在\" 一段很長很長的說明文字";
  red.failureCause = "Table不存在TableName = X";
  red.failedFiles = 2;
  red.lastOkRow = 4;
  red.lastFailRow = 7;
  board.rows = {complete, late, silent, red};
  board.hours[9] = {2, 1};
  return board;
}

TEST(PrintBoardTest, TextCsvAndJson) {
  const StoreBoard board = SampleBoard();
  const std::vector<std::string> text = BoardOutput(board, BoardFormat::Text);
  ASSERT_EQ(text.size(), 8u);
  EXPECT_EQ(text[0], "分店狀態 2024/01/31");
  // The sample gives 1 complete store, no partial one, 1 failed (004), 1 not yet received (003)
  // and 1 late (002).
  EXPECT_EQ(text[1], "全部到齊 1  部分到達 0  失敗 1  尚未收到 1  遲到 1  (日結資料: 2024/01/30)");
  EXPECT_TRUE(text[3].starts_with("004 ")) << text[3];  // trouble first
  EXPECT_TRUE(text[4].starts_with("002 ")) << text[4];
  EXPECT_TRUE(text[5].starts_with("001 ")) << text[5];  // then by store id
  EXPECT_NE(text[3].find("10:00 PO訂單轉入失敗 檔名:PO240131S004-3.txt"), std::string::npos);
  // Neither the long store name nor the long failure message may push any line past 100 terminal
  // columns.
  for (const std::string& line : text) EXPECT_LE(Columns(line), 100u) << line;

  const std::vector<std::string> csv = BoardOutput(board, BoardFormat::Csv);
  // The header line comes first, then the four stores in the same order as the text, so csv[1] is
  // 004 and csv[4] is the silent 003.
  ASSERT_EQ(csv.size(), 5u);
  EXPECT_TRUE(csv[0].starts_with("day,store_id,store_name,state,orders,")) << csv[0];
  EXPECT_TRUE(csv[4].starts_with("2024/01/31,003,\"新竹門市,二店\",尚未收到,0,")) << csv[4];
  EXPECT_NE(csv[1].find(",\"PO訂單轉入失敗 檔名:PO240131S004-3.txt \"\"Table不存在\"\" "),
            std::string::npos)
      << csv[1];

  const std::vector<std::string> json = BoardOutput(board, BoardFormat::Json);
  ASSERT_EQ(json.size(), 1u);
  EXPECT_TRUE(json[0].starts_with(
      "{\"day\":\"2024/01/31\",\"dailyDataDay\":\"2024/01/30\",\"summary\":{\"全部到齊\":1,"
      "\"部分到達\":0,\"失敗\":1,\"尚未收到\":1,\"遲到\":1},\"stores\":[{\"storeID\":\"004\""))
      << json[0];
  EXPECT_NE(json[0].find("\\\"Table不存在\\\""), std::string::npos) << json[0];
  EXPECT_NE(json[0].find(",\"failureCause\":\"Table不存在TableName = X\","), std::string::npos);
  // The last store in the JSON ends with an empty orderDue.
  EXPECT_TRUE(json[0].ends_with("\"orderDue\":\"\"}]}")) << json[0];
}

// A failure outweighs a store that sent nothing or is late.
TEST(PrintBoardTest, ExitCodes) {
  StoreBoard board = SampleBoard();
  EXPECT_EQ(BoardExitCode(board), kBoardSomeFailed);
  // pop_back removes the red store because it was pushed last.
  board.rows.pop_back();  // no red store: late and silent ones remain
  EXPECT_EQ(BoardExitCode(board), kBoardSomeMissing);
  board.rows.erase(board.rows.begin() + 1);  // the late store gone: a silent one remains
  EXPECT_EQ(BoardExitCode(board), kBoardSomeMissing);
  // Only the complete store is left, so the exit code must report all well.
  board.rows.pop_back();
  EXPECT_EQ(BoardExitCode(board), kBoardAllWell);
}

}  // namespace
}  // namespace tovrak
