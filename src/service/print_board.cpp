#include "service/print_board.h"

#include <cctype>
#include <optional>
#include <string>

#include "base/activity_log.h"
#include "base/app_info.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/global_settings.h"
#include "base/settings.h"
#include "board/store_board.h"
#include "db/headquarters.h"
#include "db/hq_connection.h"

namespace tovrak {

namespace {

// A day written exactly YYYY/MM/DD that the calendar has.
std::optional<DateTime> BoardDay(const std::string& text) {
  if (text.size() != 10 || text[4] != '/' || text[7] != '/') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  DateTime day;
  day.year = std::stoi(text.substr(0, 4));
  day.month = std::stoi(text.substr(5, 2));
  day.day = std::stoi(text.substr(8, 2));
  if (!day.IsValid()) return std::nullopt;
  return day;
}

}  // namespace

int PrintBoard(const std::string& date, std::FILE* out, std::FILE* err) {
  std::optional<DateTime> day =
      date.empty() ? std::optional(GetClock().Now().DateOnly()) : BoardDay(date);
  if (!day) {
    std::fprintf(err, "日期格式錯誤: %s (YYYY/MM/DD)\n", date.c_str());
    return kBoardBadUsage;
  }
  // The settings as a start reads them, without writing the file back or
  // purging the logs: the service itself may be running beside this.
  GlobalSettings.IniFile = App().path + "/" + App().exeName + ".INI";
  GlobalSettings.LogFile = App().path + "/" + App().exeName + ".LOG";
  GlobalSettings.ErrFile = App().path + "/" + App().exeName + ".ERR";
  const Settings settings = ReadSettings(GlobalSettings.IniFile);
  GlobalSettings.UserID = settings.DefUserID;
  GlobalSettings.ComputerName = GetPCName();

  Headquarters hq;
  ActivityLog activity;
  std::string connectMessage = "連線POS主機資料庫失敗!";
  activity.Subscribe([&connectMessage](const ActivityEntry& e) { connectMessage = e.message; });
  if (!ConnectServer(hq, settings, activity)) {
    std::fprintf(err, "%s (%s)\n", connectMessage.c_str(), settings.DataSource.c_str());
    return kBoardNoDatabase;
  }
  StoreBoard board;
  try {
    board = LoadStoreBoard(hq.Require(), *day);
  } catch (...) {
    const ErrorInfo e = CurrentError();
    std::fprintf(err, "分店狀態讀取失敗: %s\n", e.description.c_str());
    return kBoardNoDatabase;
  }
  bool red = false;
  for (const std::string& line : BoardLines(board)) std::fprintf(out, "%s\n", line.c_str());
  for (const BoardStoreRow& row : board.rows) red |= StateOf(row) == BoardState::Failed;
  std::fflush(out);
  return red ? kBoardSomeFailed : kBoardAllWell;
}

}  // namespace tovrak
