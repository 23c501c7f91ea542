// The board's one statement, in the two dialects of the headquarters.
// It relies on the indexes xxAPLOG_Idx_Action (ActionID, FileDate) and
// xxAPLOG_Idx_ProgID (ProgID, ActionID) of schema/.
#include "base/date_format.h"
#include "board/store_board.h"
#include "db/app_log.h"
#include "db/dialect.h"

namespace tovrak {

namespace {

// A LIKE pattern matching texts that begin with `start` as the log stores
// them (the application log cleans every text as QuotCleanStr does).
std::string StartsWith(std::string_view start) {
  std::string quoted = QuotCleanStr(start);
  quoted.insert(quoted.size() - 1, "%");
  return quoted;
}

struct Texts {
  std::string poOk = StartsWith(kPOImported);
  std::string ptOk = StartsWith(kPTImported);
  std::string seOk = StartsWith(kSEImported);
  std::string poFail = StartsWith(kPOFailed);
  std::string ptFail = StartsWith(kPTFailed);
  std::string seFail = StartsWith(kSEFailed);
  std::string imported = QuotStr(kActionImported);
  std::string daily = QuotStr(kActionDailyData);
  std::string dailyLoaded = QuotStr(kDailyDataLoaded);
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Shared by both dialects; the parts in braces are filled below. A file
// counts once however often it was handled (its message names it). The file
// of each store's latest daily-data status row (s) is named by the
// "資料轉入" row the pass writes right after it (se): looked for among the
// rows of the ten minutes after, in one join for all stores (a lookup per
// store made PostgreSQL's estimates, and with them its JIT, cost a second).
constexpr const char* kBoard = R"(WITH d AS (
 SELECT RNo, Remark, LogMsg, FileDate,
  CASE WHEN LogMsg LIKE {PO_OK} THEN 'PO'
   WHEN LogMsg LIKE {PT_OK} THEN 'PT'
   WHEN LogMsg LIKE {SE_OK} THEN 'SE'
   WHEN LogMsg LIKE {PO_FAIL} OR LogMsg LIKE {PT_FAIL} OR LogMsg LIKE {SE_FAIL} THEN 'X'
  END AS Kind
 FROM xxAPLOG
 WHERE ActionID = {IMPORTED} AND FileDate >= {DAY} AND FileDate < {NEXT_DAY}
), k AS (
 SELECT RNo, Remark, LogMsg, FileDate, Kind FROM d WHERE Kind IS NOT NULL
), a AS (
 SELECT Remark AS StoreID,
  COUNT(DISTINCT CASE WHEN Kind = 'PO' THEN LogMsg END) AS POCount,
  MAX(CASE WHEN Kind = 'PO' THEN FileDate END) AS POLast,
  COUNT(DISTINCT CASE WHEN Kind = 'PT' THEN LogMsg END) AS PTCount,
  MAX(CASE WHEN Kind = 'PT' THEN FileDate END) AS PTLast,
  MAX(CASE WHEN Kind <> 'X' THEN RNo END) AS OkRNo,
  MAX(CASE WHEN Kind = 'X' THEN RNo END) AS FailRNo,
  COUNT(DISTINCT CASE WHEN Kind = 'X' THEN LogMsg END) AS FailFiles
 FROM k GROUP BY Remark
 ), s AS (
 SELECT UserID AS StoreID,
  MAX(CASE WHEN Remark = {DAILY_OK} THEN RNo END) AS DDOkRNo,
  MAX(CASE WHEN Remark = {DAILY_OK} THEN FileDate END) AS DDOkTime,
  MAX(CASE WHEN Remark <> {DAILY_OK} THEN RNo END) AS DDFailRNo,
  MAX(CASE WHEN Remark <> {DAILY_OK} THEN FileDate END) AS DDFailTime,
  MAX(RNo) AS DDLastRNo, MAX(FileDate) AS DDLastTime
 FROM xxAPLOG
 WHERE ProgID = {DAY_TEXT} AND ActionID = {DAILY}
 GROUP BY UserID
), se AS (
 SELECT s.StoreID, x.LogMsg,
  ROW_NUMBER() OVER (PARTITION BY s.StoreID ORDER BY x.FileDate, x.RNo) AS n
 FROM s JOIN xxAPLOG x ON x.Remark = s.StoreID AND x.RNo > s.DDLastRNo
  AND x.FileDate >= s.DDLastTime AND x.FileDate < {SOON_AFTER(s.DDLastTime)}
 WHERE x.ActionID = {IMPORTED}
  AND x.FileDate >= (SELECT MIN(DDLastTime) FROM s)
  AND x.FileDate < (SELECT {SOON_AFTER(MAX(DDLastTime))} FROM s)
  AND (x.LogMsg LIKE {SE_OK} OR x.LogMsg LIKE {SE_FAIL})
)
SELECT 'S' AS RowKind, st.StoreID, st.StoreName,
 a.POCount, a.POLast, a.PTCount, a.PTLast, a.OkRNo, a.FailRNo, a.FailFiles,
 f.FileDate AS FailTime, f.LogMsg AS FailMsg,
 s.DDOkRNo, s.DDOkTime, s.DDFailRNo, s.DDFailTime, s.DDLastRNo, se.LogMsg AS DDMsg,
 CAST(NULL AS int) AS Hr, CAST(NULL AS int) AS Files, CAST(NULL AS int) AS FilesWeekAgo
FROM Store st
LEFT JOIN a ON a.StoreID = st.StoreID
LEFT JOIN xxAPLOG f ON f.RNo = a.FailRNo
LEFT JOIN s ON s.StoreID = st.StoreID
LEFT JOIN se ON se.StoreID = st.StoreID AND se.n = 1
UNION ALL
SELECT 'H', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
 NULL, NULL, NULL, NULL, NULL, NULL, h.Hr, SUM(h.OnDay), SUM(h.WeekAgo)
FROM (
 SELECT {HOUR(FileDate)} AS Hr, 1 AS OnDay, 0 AS WeekAgo FROM k WHERE Kind <> 'X'
 UNION ALL
 SELECT {HOUR(FileDate)}, 0, 1 FROM xxAPLOG
 WHERE ActionID = {IMPORTED} AND FileDate >= {WEEK_AGO} AND FileDate < {WEEK_AGO_NEXT}
  AND (LogMsg LIKE {PO_OK} OR LogMsg LIKE {PT_OK} OR LogMsg LIKE {SE_OK})
) h
GROUP BY h.Hr)";

}  // namespace

std::string StoreBoardSql(const SqlDialect& dialect, const DateTime& day) {
  const bool pg = dialect.type == "PG_SQL";
  const DateTime d = day.DateOnly();
  const Texts t;
  std::string sql = kBoard;
  sql = Replace(sql, "{HOUR(FileDate)}",
                pg ? "CAST(EXTRACT(HOUR FROM FileDate) AS int)" : "DATEPART(hour, FileDate)");
  for (const char* last : {"s.DDLastTime", "MAX(DDLastTime)"})
    sql = Replace(sql, std::string("{SOON_AFTER(") + last + ")}",
                  pg ? std::string(last) + " + interval '10 minutes'"
                     : std::string("DATEADD(minute, 10, ") + last + ")");
  sql = Replace(sql, "{PO_OK}", t.poOk);
  sql = Replace(sql, "{PT_OK}", t.ptOk);
  sql = Replace(sql, "{SE_OK}", t.seOk);
  sql = Replace(sql, "{PO_FAIL}", t.poFail);
  sql = Replace(sql, "{PT_FAIL}", t.ptFail);
  sql = Replace(sql, "{SE_FAIL}", t.seFail);
  sql = Replace(sql, "{IMPORTED}", t.imported);
  sql = Replace(sql, "{DAILY}", t.daily);
  sql = Replace(sql, "{DAILY_OK}", t.dailyLoaded);
  // The daily data of the day before: it arrives the next morning.
  sql = Replace(sql, "{DAY_TEXT}", QuotStr(FormatDate(DailyDataDay(d), "YYYY/MM/DD")));
  sql = Replace(sql, "{DAY}", QuotDate(d, dialect));
  sql = Replace(sql, "{NEXT_DAY}", QuotDate(d.AddDays(1), dialect));
  sql = Replace(sql, "{WEEK_AGO}", QuotDate(d.AddDays(-7), dialect));
  sql = Replace(sql, "{WEEK_AGO_NEXT}", QuotDate(d.AddDays(-6), dialect));
  return sql;
}

}  // namespace tovrak
