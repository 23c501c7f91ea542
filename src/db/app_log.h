// The application log: table xxAPLOG of the headquarters database, one row
// per thing the service did. `hq` is the headquarters connection (borrowed;
// null counts as an error of the call). The store board reads these rows
// back, so the texts it matches are defined here once, for the writers and
// for the board alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/sql_dialect.h"

namespace tovrak {

class Connection;

// Appends one xxAPLOG row with the user and computer of GlobalSettings;
// the Remark column only when `remark` is given. Errors are logged
// ("WriteAPLog") and otherwise ignored; inside a transaction the row goes
// behind a savepoint, so that a refused row leaves the transaction going.
void WriteAPLog(Connection* hq, std::string_view progID, std::string_view actionID,
                std::string_view logMsg, std::optional<std::string_view> remark = std::nullopt);

// The insert statement of one application-log row in `dialect`.
std::string APLogStatement(const SqlDialect& dialect, std::string_view user,
                           std::string_view progID, std::string_view actionID,
                           std::string_view logMsg, std::optional<std::string_view> remark);

// As WriteAPLog, with `userID` (when given) in the UserID column; ends by
// setting the dialect of `hq` again, also after an error.
void WriteAPLogUser(Connection* hq, std::string_view progID, std::string_view actionID,
                    std::string_view logMsg, std::optional<std::string_view> remark = std::nullopt,
                    std::optional<std::string_view> userID = std::nullopt);

// ActionID of the row each handled file leaves (LogMsg: its outcome,
// Remark: the store), and the kind of its activity-log entry.
inline constexpr char kActionImported[] = "資料轉入";
// ActionID of the daily-data rows; its status row's Remark says whether
// the file was loaded.
inline constexpr char kActionDailyData[] = "DD檔轉入";
inline constexpr char kDailyDataLoaded[] = "OK";

// How a file's outcome begins; the file's name follows.
inline constexpr char kPOImported[] = "成功轉入PO訂單,檔名:";
inline constexpr char kPOFailed[] = "PO訂單轉入失敗, 檔名:";
inline constexpr char kPTImported[] = "成功轉入PT訂單取貨檔,檔名:";
inline constexpr char kPTFailed[] = "PT訂單取貨檔轉入失敗, 檔名:";
inline constexpr char kSEImported[] = "成功轉入SE資料檔,檔名:";
inline constexpr char kSEFailed[] = "SE資料檔轉入失敗,檔名:";

}  // namespace tovrak
