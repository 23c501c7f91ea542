#include "orders/import_order.h"

#include <memory>
#include <optional>

#include "base/app_info.h"
#include "base/errors.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/text_file.h"
#include "base/ui_port.h"
#include "db/app_log.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/error_labels.h"
#include "db/guarded.h"
#include "db/hq_connection.h"
#include "db/params.h"
#include "db/pass_context.h"
#include "db/passing_failure.h"
#include "db/plain_road.h"
#include "db/same_database.h"
#include "db/server_text.h"
#include "db/store_connections.h"
#include "format/literal.h"
#include "format/table_text.h"
#include "orders/order_file_name.h"
#include "orders/order_statements.h"
#include "orders/order_tables.h"

namespace tovrak {

namespace {

const char* const kLabel = kImportOrderLabel;

// What a failed import tells: one application-log row and one trace line,
// written only after the rollback so that they are not undone with it.
struct Failure {
  std::string action;
  std::string message;
  std::string statement;  // the refused insert, traced on a line of its own
  std::string cause;      // the server's error of a statement cut off by its time limit, traced too
};

// Why an order file stopped; thrown inside the import, caught in one place.
struct ImportStop {
  Failure failure;
};

[[noreturn]] void Stop(std::string action, std::string message, std::string statement = {},
                       std::string cause = {}) {
  throw ImportStop{{std::move(action), std::move(message), std::move(statement), std::move(cause)}};
}

void Report(Connection* hq, const std::string& action, const std::string& message,
            const std::string& remark, const std::string& fileName) {
  WriteAPLog(hq, App().exeName, action, message, remark);
  WriteLog(message + ", 檔案: " + fileName);
}

// The store connection of one import: owned for this call alone, or lent
// by the pass's cache (then `owned` is empty and the pass closes it).
struct StoreLink {
  std::unique_ptr<Connection> owned;
  Connection* conn = nullptr;
  std::string connStr;  // the key of a lent connection in the pass's cache
};

// A lent store connection found lost at its first statement of the file:
// the pass lent it without asking the server, so the file is tried again
// on the database opened anew, and nothing is reported for this try.
struct StoreLost {};

// True for the error of a connection the server no longer holds.
bool IsLostConnection(const ErrorInfo& e) {
  const std::string_view d = e.description;
  return d.starts_with("[08") || d.starts_with("[57P0");
}

// Opens the store's database named by `compNo` (its Store.CompNo) and makes sure it has
// the order tables; within a pass, a database opened for an earlier file is
// lent again, its tables already checked. Empty when the order goes to
// headquarters only: no CompNo, a provider without a store template, or a
// database that does not open (then said in the activity log and the trace
// log, for every file it refuses). A failing query at headquarters throws:
// that is an unexpected error of the import.
StoreLink OpenStoreDatabase(PassContext& ctx, const std::string& compNo,
                            const std::string& fileName) {
  if (compNo.empty()) return {};

  std::optional<std::string> connStr;
  bool opened = false;
  std::unique_ptr<Connection> store;
  try {
    connStr = ServerConnectionString(ctx.settings, compNo);
  } catch (...) {
    // A CompNo that would add attributes to the string fails like an open.
    LogError(kConnectADOLabel, CurrentError());
    connStr = std::string();
  }
  if (!connStr) return {};
  StoreConnectionCache* cache = ctx.stores;
  if (cache && !connStr->empty()) {
    if (cache->IsHeadquarters(*connStr)) return {};
    if (Connection* kept = cache->Find(*connStr)) return {nullptr, kept, *connStr};
  }
  if (!connStr->empty())
    opened =
        ConnectADO(*connStr, store, ctx.settings.SQLDriver, ctx.settings.DBCommandTimeoutSeconds());
  if (!opened) {
    const std::string message = "連線分店資料庫失敗!";
    ctx.activity.Write("連線", message);
    WriteLog(message + ", 檔案: " + fileName);
    return {};
  }
  // A CompNo naming the headquarters database itself: the rows are written
  // there once. A second session would wait for the first one's locks.
  if (SameDatabase(ctx.hq.Require(), *store)) {
    if (cache) cache->KeepHeadquarters(*connStr);
    store->Close();
    return {};
  }
  CheckPO_H(*store);
  CheckPO_I(*store);
  if (cache) return {nullptr, cache->Keep(*connStr, std::move(store)), *connStr};
  Connection* conn = store.get();
  return {std::move(store), conn, {}};
}

// The first row's `field`, "" when there is none.
std::string FirstText(Recordset& rs, const char* field) { return rs.Eof() ? "" : rs.Text(field); }

// The server's error of a statement cut off by its time limit; empty for
// any other refusal, whose report stays as it was.
std::string TimeLimitCause(const ErrorInfo& e) {
  return IsStatementTimeout(e) ? e.description : std::string();
}

// The first statement refused while headquarters and the store receive the
// same statements: which database, which statement, and why.
struct Refusal {
  bool atStore = false;
  size_t index = 0;
  ErrorInfo error;
};

// Statements sent in one batch; a connection that fails on the way counts
// as the refusal of the batch's first statement.
std::vector<StatementOutcome> SendBatch(Connection& conn, const std::vector<std::string>& sqls) {
  try {
    return conn.ExecuteBatch(sqls);
  } catch (...) {
    std::vector<StatementOutcome> failed(sqls.size(), StatementOutcome{true, {}, {}, 0});
    if (!failed.empty()) failed.front() = StatementOutcome{false, CurrentError(), {}, 0};
    return failed;
  }
}

// Runs `sqls` at headquarters and then, of them, those headquarters took at
// the store, each database in one round trip. The refusal returned is the
// one that sending the statements one by one (headquarters, then the
// store, statement after statement) would have met first; the statements
// after it belong to a transaction that is rolled back.
std::optional<Refusal> RunOnBoth(Connection& hq, Connection* store,
                                 const std::vector<std::string>& sqls) {
  if (PlainRoad()) {
    for (size_t i = 0; i < sqls.size(); ++i) {
      if (const auto h = SendBatch(hq, {sqls[i]}); h.front().error)
        return Refusal{false, i, *h.front().error};
      if (!store) continue;
      if (const auto s = SendBatch(*store, {sqls[i]}); s.front().error)
        return Refusal{true, i, *s.front().error};
    }
    return std::nullopt;
  }
  const std::vector<StatementOutcome> atHq = SendBatch(hq, sqls);
  const size_t h = FirstFailure(atHq);
  if (store && h > 0) {
    const std::vector<std::string> taken(sqls.begin(), sqls.begin() + static_cast<long>(h));
    const std::vector<StatementOutcome> atStore = SendBatch(*store, taken);
    const size_t s = FirstFailure(atStore);
    if (s < h) return Refusal{true, s, atStore[s].error.value_or(ErrorInfo{})};
  }
  if (h < sqls.size()) return Refusal{false, h, atHq[h].error.value_or(ErrorInfo{})};
  return std::nullopt;
}

// The rows of a section waiting to be sent, with their line numbers. They
// go together when the section ends, before anything else is done or
// reported, and whenever enough of them wait.
struct QueuedRows {
  static constexpr size_t kMost = 500;
  std::vector<std::string> statements;
  std::vector<long> lines;
};

// Reads one order file into headquarters and, when there is one, the
// store's database, a step at a time: delete the order, then insert the
// file's rows section by section (each table's rows of the order stamped
// once its section is over), then keep the mark of an order changed after
// shipping. Read returns normally when the file was read through or ended
// by the delete header; it throws ImportStop for a reported failure,
// anything else for an unexpected one. One reader reads one file.
class OrderFileReader {
 public:
  OrderFileReader(PassContext& ctx, const OrderFileName& name, Connection& hq, Connection* store,
                  bool storeLent)
      : ctx_(ctx), name_(name), hq_(hq), store_(store), storeLent_(storeLent) {}

  void Read(const std::string& path, const std::string& previousStatus) {
    DeleteOrder();
    ctx_.ui.ProcessEvents();
    reader_.emplace(path);
    if (!reader_->ok()) throw Error(reader_->error().number, reader_->error().description);
    if (ReadSections()) KeepShippedMark(previousStatus);
  }
  long rows() const { return rows_; }

 private:
  // Items first, then the header, as they were written.
  void DeleteOrder() {
    const std::string& orderNo = name_.orderNo;
    const auto refused =
        RunOnBoth(hq_, store_, {DeleteOrderItems(orderNo), DeleteOrderHeader(orderNo)});
    if (!refused) return;
    if (refused->atStore && refused->index == 0 && storeLent_ && IsLostConnection(refused->error))
      throw StoreLost{};
    const bool items = refused->index == 0;
    const std::string what = items ? "原有的訂單明細" : "原有的訂單";
    const std::string keys = orderNo + " ,店代號:" + name_.storeID;
    Stop(items ? "資料轉入" : "轉入PO檔",
         (refused->atStore ? "無法刪除分店" : "無法刪除") + what + ",訂單號:" + keys, {},
         TimeLimitCause(refused->error));
  }

  // The file's lines; false when the delete header ended them. A file
  // with no section at all (empty, or lines that are no order) is no order:
  // refused, so that the order's rows deleted above come back.
  bool ReadSections() {
    while (Next()) {
      if (line_.text && !IsSectionHeader(*line_.text) && inSection_) {
        if (!line_.text->empty()) Insert(*line_.text, line_.number);
        continue;  // a blank line names no values
      }
      Flush();
      const std::string& current = Text();
      if (!IsSectionHeader(current)) continue;  // before the first section
      if (!StartSection(current)) return false;
    }
    Flush();
    if (previousTable_.empty())
      Stop("資料轉入",
           "訂單檔沒有任何資料表,訂單號:" + name_.orderNo + " ,店代號:" + name_.storeID);
    return true;
  }

  // A section header, its field line and its first data line; false for
  // the delete header.
  bool StartSection(const std::string& header) {
    table_ = TextAfterSeparator(header);
    // The store deleted the order: its old rows are already gone.
    if (EqualsNoCase(table_, "DELETE")) return false;
    if (!DBTableExists(&hq_, table_)) Stop("資料轉入", "Table不存在,TableName = " + table_);
    if (!previousTable_.empty() && previousTable_ != table_) StampRows(previousTable_);
    previousTable_ = table_;
    if (!Next()) WriteFailed(linesRead_);
    if (Text().empty()) Stop("資料轉入", "欄位定義行的格式錯誤,TableName = " + table_);
    columns_ = Text();
    inSection_ = true;
    // The line after the field line is a data line, whatever it holds.
    if (!Next()) WriteFailed(linesRead_);
    if (Text().empty()) WriteFailed(line_.number);
    Insert(Text(), line_.number);
    return true;
  }

  // The previous table's rows of this order are complete: stamp them.
  void StampRows(const std::string& table) {
    const std::string stamp =
        StampOrderRows(hq_.Dialect(), hq_.IsSqlServer(), table, name_.orderNo);
    TryGuarded(hq_, "tovrak_filedate", [&] { hq_.Execute(stamp); });
  }

  // An order changed after shipping keeps the mark that it was.
  void KeepShippedMark(const std::string& previousStatus) {
    if (!previousStatus.starts_with("已出貨")) return;
    const std::string mark = MarkChangedAfterShipping(name_.orderNo);
    TryGuarded(hq_, "tovrak_shipped", [&] { hq_.Execute(mark); });
    if (store_) TryGuarded(*store_, "tovrak_shipped", [&] { store_->Execute(mark); });
  }

  bool Next() {
    if (!reader_->Next(line_)) return false;
    linesRead_ = line_.number;
    return true;
  }

  [[noreturn]] void WriteFailed(long lineNo, const std::string& statement = {},
                                const std::string& cause = {}) {
    Stop("轉入PO檔", "資料庫寫入失敗,TableName = " + table_ + ",行數=" + std::to_string(lineNo),
         statement, cause);
  }

  // Sends the waiting rows; the first one refused stops the import as it
  // would have had it been sent alone.
  void Flush() {
    if (queued_.statements.empty()) return;
    if (const auto refused = RunOnBoth(hq_, store_, queued_.statements)) {
      const long lineNo = queued_.lines[refused->index];
      if (!refused->atStore)
        WriteFailed(lineNo, queued_.statements[refused->index], TimeLimitCause(refused->error));
      Stop("轉入PO檔",
           "分店資料庫寫入失敗,TableName = " + table_ + ",行數=" + std::to_string(lineNo), {},
           TimeLimitCause(refused->error));
    }
    queued_ = {};
    ctx_.ui.ProcessEvents();
  }

  // The current line's text. A line that is not CP950 is refused where it
  // stands, never guessed at.
  const std::string& Text() {
    if (!line_.text) {
      Flush();
      WriteFailed(line_.number);
    }
    return *line_.text;
  }

  void Insert(const std::string& data, long lineNo) {
    const std::vector<std::string> values = DataLineValues(data);
    // Only plain names and single literals reach a statement; anything
    // else fails exactly as the database refusing the line would. The
    // names go quoted, so that one that is also a keyword is still a name.
    bool valid = IsPlainColumnList(columns_);
    std::string sql = valid ? RowStatement(QuoteName(hq_.IsSqlServer(), table_),
                                           QuoteNameList(hq_.IsSqlServer(), columns_), values)
                            : RowStatement(table_, columns_, values);
    for (const std::string& v : values) valid = valid && IsSqlLiteral(v);
    if (!valid) {
      Flush();
      WriteFailed(lineNo, sql);
    }
    queued_.statements.push_back(std::move(sql));
    queued_.lines.push_back(lineNo);
    ++rows_;
    if (queued_.statements.size() >= QueuedRows::kMost || PlainRoad()) Flush();
  }

  PassContext& ctx_;
  const OrderFileName& name_;
  Connection& hq_;
  Connection* const store_;
  const bool storeLent_;  // lent by the pass, possibly unused since its server went away
  std::optional<TextFileReader> reader_;
  TextFileReader::Line line_;
  long linesRead_ = 0;  // number of the last line read
  std::string table_, previousTable_, columns_;
  bool inSection_ = false;
  QueuedRows queued_;
  long rows_ = 0;  // lines queued for headquarters; all written once the file commits
};

// One transaction per database for the whole file; both commit (headquarters'
// only when `commitHq`, else left open for the caller) or the import is
// false and is repeated whole by a later pass. A store connection
// lent by the pass (`storeLent`) and found lost at once sets `storeLost`
// and reports nothing: the caller tries again on the database opened anew.
bool ImportOrderFile(PassContext& ctx, const std::string& path, const std::string& fileName,
                     const OrderFileName& name, const std::string& previousStatus,
                     Connection* store, bool storeLent, bool* storeLost, bool commitHq,
                     long* rows) {
  Headquarters& headquarters = ctx.hq;
  std::optional<Failure> failure;
  std::optional<ErrorInfo> unexpected;
  Connection* hq = nullptr;
  try {
    hq = &headquarters.Require();
    hq->BeginTrans();
    if (store) store->BeginTrans();
    OrderFileReader reader(ctx, name, *hq, store, storeLent);
    reader.Read(path, previousStatus);
    // The store first: when headquarters holds the order, the store does too.
    if (store) store->CommitTrans();
    if (commitHq) hq->CommitTrans();
    if (rows) *rows = reader.rows();
    return true;
  } catch (const ImportStop& stop) {
    failure = stop.failure;
  } catch (const StoreLost&) {
    if (store) store->RollbackQuietly();
    if (hq) hq->RollbackQuietly();
    if (storeLost) *storeLost = true;
    return false;
  } catch (...) {
    unexpected = CurrentError();
  }
  if (store) store->RollbackQuietly();
  if (hq) hq->RollbackQuietly();
  if (failure) {
    Report(headquarters.get(), failure->action, failure->message, fileName, fileName);
    if (!failure->statement.empty()) WriteLog(failure->statement);
    if (!failure->cause.empty()) WriteLog(failure->cause);
  }
  if (unexpected) LogError(kLabel, *unexpected);
  return false;
}

bool ImportPickUp(Headquarters& headquarters, const std::string& fileName,
                  const OrderFileName& name) {
  const std::string& orderNo = name.orderNo;
  long changed = 0;
  try {
    Connection& hq = headquarters.Require();
    hq.Execute(MarkPickedUp(hq.Dialect(), orderNo), &changed);
  } catch (...) {
    Report(headquarters.get(), "轉入PT檔", "無法更新訂單為己取貨,訂單號:" + orderNo, name.storeID,
           fileName);
    return false;
  }
  if (changed == 0)
    Report(headquarters.get(), "轉入PT檔", "更新訂單狀態時,訂單號不存在,訂單號:" + orderNo,
           name.storeID, fileName);
  else if (changed > 1)
    Report(headquarters.get(), "轉入PT檔", "更新訂單為己取貨,但該訂單號重複,訂單號:" + orderNo,
           name.storeID, fileName);
  return true;
}

// The store's backup directory beside the incoming one (its parent for an
// empty store id), created when missing; "../LOG" when it cannot be. A
// name too long to go there is refused once, so that the file is not
// imported again by every pass.
void MoveToBackup(PassContext& ctx, const std::string& dir, const std::string& path,
                  const std::string& fileName, const std::string& storeID) {
  std::string target = dir + ".." + kPathSep;
  if (!storeID.empty()) target += storeID + kPathSep;
  if (!DirExists(target) && !MakeDirectory(target))
    target = dir + ".." + kPathSep + "LOG" + kPathSep;
  ErrorInfo err;
  if (DirExists(target) && !PublishMove(path, target + fileName, &err))
    RefuseUnmovable(ctx.refused, fileName, err);
}

// Closes a connection opened for this call; a lent one stays with the pass.
void CloseQuietly(StoreLink& link) {
  try {
    if (link.owned) link.owned->Close();
  } catch (...) {
  }
  link = {};
}

}  // namespace

void MoveImportedFile(PassContext& ctx, const std::string& fileName, const std::string& storeID) {
  try {
    const std::string dir = AddPathSep(ctx.settings.OrderDir, kPathSep);
    const std::string path = dir + fileName;
    if (FileExists(path)) MoveToBackup(ctx, dir, path, fileName, storeID);
  } catch (...) {
    // the file stays and is imported again by the next pass
  }
}

bool ImportOrder(PassContext& ctx, const std::string& fileName, std::string& storeID,
                 std::string& orderNo, AfterImport after, long* rows) {
  if (rows) *rows = 0;
  std::string dir, path, previousStatus;
  OrderFileName name;
  StoreLink store;
  std::string compNo;
  // The name's bytes open and move the file; logs and rows get its text.
  const std::string shown = DisplayName(fileName);
  try {
    dir = ctx.settings.OrderDir;
    if (Trim(dir).empty() || !DirExists(dir) || fileName.empty()) return false;
    dir = AddPathSep(dir, kPathSep);
    path = dir + fileName;
    if (!FileExists(path)) return false;

    name = ParseOrderFileName(shown);
    if (!IsSafeStoreDirName(name.storeID)) {
      // The store id names the backup directory: it must stay a name.
      WriteLog("店代號不是有效的目錄名稱:" + name.storeID + ", 檔案: " + shown);
      return false;
    }
    // The store's database and the order's status, asked in one round trip.
    // The plain road asks the status after the store's database is open.
    const bool together = !PlainRoad();
    std::vector<std::string> lookups;
    if (name.isStoreOrder) lookups.push_back(StoreCompNoQuery(name.storeID));
    if (together || lookups.empty()) lookups.push_back(OrderStatusQuery(name.orderNo));
    std::vector<StatementOutcome> found = ctx.hq.Require().ExecuteBatch(lookups);
    if (name.isStoreOrder) {
      compNo = FirstText(RowsOf(found.front()), "compno");
      store = OpenStoreDatabase(ctx, compNo, shown);
    }
    storeID = name.storeID;
    orderNo = name.orderNo;
    if (found.size() < 2 && name.isStoreOrder)
      found = ctx.hq.Require().ExecuteBatch({OrderStatusQuery(name.orderNo)});
    previousStatus = FirstText(RowsOf(found.back()), "status");
  } catch (...) {
    const ErrorInfo error = CurrentError();
    LogError(kLabel, error);
    CloseQuietly(store);
    // A headquarters database that stopped answering or failed for now (a
    // table locked by another program past the time limit, a deadlock) is
    // no fault of the file: it stays for a later pass. Moved aside, the
    // order would never be imported.
    if (IsPassingFailure(error) || !ctx.hq.Answers()) return false;
    // Out of the incoming directory, so that a file that breaks the import
    // does not break every pass; never over a file already there.
    try {
      const std::string programDir = AddPathSep(App().path, kPathSep);
      if (!path.empty() && !FileExists(programDir + fileName))
        PublishMove(path, programDir + fileName);
    } catch (...) {
    }
    return false;
  }

  bool storeLost = false;
  const bool commitHq = after != AfterImport::KeepTransaction;
  bool ok = name.isOrder ? ImportOrderFile(ctx, path, shown, name, previousStatus, store.conn,
                                           !store.connStr.empty(), &storeLost, commitHq, rows)
                         : ImportPickUp(ctx.hq, shown, name);
  if (storeLost && ctx.stores) {
    // The kept connection had lost its server: the store's database is
    // opened anew (or said to be unreachable, as for a first file).
    ctx.stores->Forget(store.connStr);
    CloseQuietly(store);
    try {
      store = OpenStoreDatabase(ctx, compNo, shown);
      ok = ImportOrderFile(ctx, path, shown, name, previousStatus, store.conn, false, nullptr,
                           commitHq, rows);
    } catch (...) {
      LogError(kLabel, CurrentError());
      ok = false;
    }
  }
  // A store connection an import failed on is not lent again: the next
  // file opens the database and checks its tables anew.
  if (!ok && store.conn && ctx.stores && !store.connStr.empty()) ctx.stores->Forget(store.connStr);
  CloseQuietly(store);
  if (ok && after == AfterImport::MoveFile) {
    try {
      MoveToBackup(ctx, dir, path, fileName, name.storeID);
    } catch (...) {
      // the file stays and is imported again by the next pass
    }
  }
  return ok;
}

}  // namespace tovrak
