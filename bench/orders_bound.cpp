/*
 * Splits a recorded receive pass into per-file groups of statements and replays them on pipelined
 * connections to time lower bounds for the pass. SplitByFile walks (database, statement) pairs and
 * starts a file at each headquarters lookup. It advances through lookups, import, plan reads, plan
 * and log by statement prefix, and keeps store statements that repeat the file's headquarters
 * import. Replayer assigns files to workers, keeping each store on one worker, and sends each file
 * as text or as prepared statements. ReplayBound checks that row counts come back unchanged apart
 * from the added log rows.
 */
#include "orders_bound.h"

#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <unordered_set>

#include "bench_env.h"
#include "literal_params.h"
#include "pg_pipeline.h"
#include "server_cpu.h"

namespace tovrak::bench {

namespace {

// `sql` without leading blanks starts with `prefix`, letter case aside.
bool Starts(const std::string& sql, const char* prefix) {
  // Leading blanks of any kind are skipped before the comparison.
  size_t i = 0;
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  // Fails when `sql` ends before the prefix does; e.g. "  select 1" matches "SELECT 1".
  for (const char* p = prefix; *p; ++p, ++i)
    if (i >= sql.size() || std::tolower(static_cast<unsigned char>(sql[i])) !=
                               std::tolower(static_cast<unsigned char>(*p)))
      return false;
  return true;
}

// Opening or keeping a connection, not a file's work.
bool IsConnectionCheck(const std::string& sql) {
  // "SELECT 1" counts only when nothing but spaces follows its first '1', so "SELECT 10" and
  // "SELECT 1 FROM t" are file work.
  return Starts(sql, "SELECT 1")
             ? sql.find_first_not_of(" ", sql.find('1') + 1) == std::string::npos
             : sql.find("pg_control_system()") != std::string::npos;
}

}  // namespace

size_t FileStatements::Count() const {
  // `store` names a database, not statements, so it is not counted.
  return lookups.size() + hqImport.size() + storeImport.size() + planReads.size() + plan.size() +
         log.size();
}

std::vector<FileStatements> SplitByFile(
    const std::vector<std::pair<std::string, std::string>>& statements) {
  // Each value indexes the `to` array below, so this order must match that array's order.
  enum Step { kLookups, kImport, kPlanReads, kPlan, kLog };
  std::vector<FileStatements> files;
  Step step = kLookups;
  std::unordered_set<std::string> taken;  // this file's statements at headquarters
  for (const auto& [db, sql] : statements) {
    if (IsConnectionCheck(sql)) continue;
    if (db == "ZHQ") {
      const bool lookup =
          Starts(sql, "Select compno from Store") || Starts(sql, "select status from po_H");
      // A lookup opens a new file unless the current file is still in its lookups, so a file's
      // consecutive lookups stay together.
      if (lookup && (files.empty() || step != kLookups)) {
        files.emplace_back();
        step = kLookups;
        taken.clear();
      }
      if (files.empty()) continue;  // the pass's own checks before its first file
      // Each transition fires only from the step before it, so a repeated prefix later in the file
      // does not move the step back.
      if (step == kLookups && Starts(sql, "Delete from PO_I")) step = kImport;
      if (step == kImport && Starts(sql, "Select * from PO_H")) step = kPlanReads;
      if (step == kPlanReads && Starts(sql, "Delete from prodplan")) step = kPlan;
      // The log step is entered from any step, and the file's later statements stay in it until
      // the next lookup.
      if (Starts(sql, "INSERT INTO xxAPLOG")) step = kLog;
      FileStatements& f = files.back();
      std::vector<std::string>* to[] = {&f.lookups, &f.hqImport, &f.planReads, &f.plan, &f.log};
      to[step]->push_back(sql);
      // Only import statements are recorded, so the store side below matches only those texts.
      if (step == kImport) taken.insert(sql);
    } else if (!files.empty()) {
      // The store gets what headquarters took; anything else it is sent
      // checks its tables as its database is opened.
      if (!taken.count(sql)) continue;
      files.back().store = db;
      files.back().storeImport.push_back(sql);
    }
  }
  // A file missing any of these groups means the recording was split wrongly, and replaying it
  // would time the wrong work.
  for (const FileStatements& f : files)
    if (f.hqImport.empty() || f.plan.empty() || f.log.empty())
      Fail(Fmt("bound: a file of the recording has %zu import, %zu plan and %zu log statements",
               f.hqImport.size(), f.plan.size(), f.log.size()));
  return files;
}

namespace {

const std::string kBegin = "BEGIN", kCommit = "COMMIT";

// A file's statements with their literals as parameters, step by step.
struct FileParams {
  // Each vector is parallel to the FileStatements group of the same name, index by index.
  std::vector<ParamStatement> lookups, hqImport, storeImport, planReads, plan, log;
};

std::vector<ParamStatement> Params(const std::vector<std::string>& sqls) {
  std::vector<ParamStatement> out;
  out.reserve(sqls.size());
  for (const std::string& sql : sqls) out.push_back(WithParameters(sql));
  return out;
}

// One connection set taking its files in turn.
struct Worker {
  std::unique_ptr<PipelineConn> hq;
  std::map<std::string, std::unique_ptr<PipelineConn>> stores;
  std::vector<size_t> files;
};

class Replayer {
 public:
  Replayer(const std::vector<FileStatements>& files, BoundShape shape)
      : files_(files), shape_(shape) {
    // Only the prepared shapes build parameters; an empty `params_` makes File send text.
    if (shape != BoundShape::kTodaysCommits && shape != BoundShape::kTwoCommits)
      for (const FileStatements& f : files)
        params_.push_back({Params(f.lookups), Params(f.hqImport), Params(f.storeImport),
                           Params(f.planReads), Params(f.plan), Params(f.log)});
    // Files of one store stay on one worker, in their order.
    const size_t workers = shape == BoundShape::kInFlight ? 4 : 1;
    workers_.resize(workers);
    std::map<std::string, size_t> workerOf;
    for (size_t n = 0; n < files.size(); ++n) {
      // The worker is computed before insertion, so new stores go round-robin in first-seen order:
      // with 4 workers, stores 1 to 5 go to workers 0, 1, 2, 3, 0. Files with no store share the
      // "" key.
      const auto [at, added] = workerOf.emplace(files[n].store, workerOf.size() % workers);
      Worker& w = workers_[at->second];
      w.files.push_back(n);
      // A store always maps to one worker, so each store database gets exactly one connection.
      if (!files[n].store.empty() && !w.stores.count(files[n].store))
        w.stores.emplace(files[n].store, std::make_unique<PipelineConn>(files[n].store));
    }
    for (Worker& w : workers_) w.hq = std::make_unique<PipelineConn>("ZHQ");
  }

  ReplayTimes Run() {
    const double server0 = ServerCpuSeconds(), client0 = OwnCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (Worker& w : workers_)
      threads.emplace_back([this, &w] {
        for (size_t n : w.files) File(w, n);
      });
    for (std::thread& t : threads) t.join();
    const double seconds = SecondsSince(t0);
    // The CPU deltas cover all threads together, and the server as a whole.
    return {seconds, ServerCpuSeconds() - server0, OwnCpuSeconds() - client0};
  }

  PipelineConn& Headquarters() { return *workers_.front().hq; }
  std::vector<PipelineConn*> Stores() {
    std::vector<PipelineConn*> all;
    for (Worker& w : workers_)
      for (auto& [db, conn] : w.stores) all.push_back(conn.get());
    return all;
  }

 private:
  // Queues one step's statements: as text, or prepared.
  void Send(PipelineConn& conn, const std::vector<std::string>& sqls,
            const std::vector<ParamStatement>* params) {
    // `params`, when given, must have as many entries as `sqls`.
    for (size_t i = 0; i < sqls.size(); ++i)
      params ? conn.SendPrepared((*params)[i]) : conn.Send(sqls[i]);
  }

  // Two round trips a file: headquarters' statements up to its commit,
  // beside the store's whole transaction; once the store has committed,
  // headquarters' commit (and, with today's commits, the steps after it).
  void File(Worker& w, size_t n) {
    const FileStatements& f = files_[n];
    const FileParams* p = params_.empty() ? nullptr : &params_[n];
    const bool today = shape_ == BoundShape::kTodaysCommits;
    PipelineConn& hq = *w.hq;
    PipelineConn* store = f.store.empty() ? nullptr : w.stores.at(f.store).get();

    Send(hq, f.lookups, p ? &p->lookups : nullptr);
    // The lookups take a round trip of their own before the transaction opens.
    hq.Sync();
    hq.Send(kBegin);
    Send(hq, f.hqImport, p ? &p->hqImport : nullptr);
    // Without today's commits, plan reads, plan and log join the import transaction, leaving two
    // commits: the store's and headquarters'.
    if (!today) {
      Send(hq, f.planReads, p ? &p->planReads : nullptr);
      Send(hq, f.plan, p ? &p->plan : nullptr);
      Send(hq, f.log, p ? &p->log : nullptr);
    }
    hq.Sync();
    // The store's whole transaction runs while headquarters' import is still open and unread.
    if (store) {
      store->Send(kBegin);
      Send(*store, f.storeImport, p ? &p->storeImport : nullptr);
      store->Send(kCommit);
      store->Sync();
      store->Drain();
    }
    hq.Drain();

    // Headquarters commits only after the store's results are drained.
    hq.Send(kCommit);
    hq.Sync();
    // Today's commits are replayed as text only, since these shapes build no parameters.
    if (today) {
      Send(hq, f.planReads, nullptr);
      hq.Sync();
      hq.Send(kBegin);
      Send(hq, f.plan, nullptr);
      hq.Send(kCommit);
      hq.Sync();
      Send(hq, f.log, nullptr);
      hq.Sync();
    }
    // Every synced batch is read before the next file starts on this worker.
    hq.Drain();
  }

  const std::vector<FileStatements>& files_;
  const BoundShape shape_;
  std::vector<FileParams> params_;
  std::vector<Worker> workers_;
};

// What a replay must leave as it found it, and the log rows it adds.
struct Counts {
  long headers, items, plan, storeHeaders, storeItems, logRows;
};

// Store counts are summed over every worker's store connections, with no StoreID filter.
Counts Count(Replayer& r) {
  PipelineConn& hq = r.Headquarters();
  Counts c{hq.QueryLong("SELECT count(*) FROM PO_H WHERE StoreID LIKE 'B__'"),
           hq.QueryLong("SELECT count(*) FROM PO_I WHERE StoreID LIKE 'B__'"),
           hq.QueryLong("SELECT count(*) FROM PRODPLAN WHERE StoreID LIKE 'B__'"),
           0,
           0,
           hq.QueryLong("SELECT count(*) FROM xxAPLOG")};
  for (PipelineConn* store : r.Stores()) {
    c.storeHeaders += store->QueryLong("SELECT count(*) FROM PO_H");
    c.storeItems += store->QueryLong("SELECT count(*) FROM PO_I");
  }
  return c;
}

}  // namespace

ReplayTimes ReplayBound(const std::vector<FileStatements>& files, BoundShape shape) {
  Replayer replayer(files, shape);
  const Counts before = Count(replayer);
  const ReplayTimes times = replayer.Run();
  const Counts after = Count(replayer);
  long logs = 0;
  for (const FileStatements& f : files) logs += static_cast<long>(f.log.size());
  // Each file deletes and re-inserts its own orders, so order rows must match. Each log statement
  // must add exactly one xxAPLOG row.
  if (after.headers != before.headers || after.items != before.items || after.plan != before.plan ||
      after.storeHeaders != before.storeHeaders || after.storeItems != before.storeItems ||
      after.logRows != before.logRows + logs)
    Fail(
        Fmt("bound %d: rows before / after: PO_H %ld / %ld, PO_I %ld / %ld, PRODPLAN %ld / %ld, "
            "stores' PO_H %ld / %ld, stores' PO_I %ld / %ld, xxAPLOG %ld / %ld (%ld added)",
            static_cast<int>(shape), before.headers, after.headers, before.items, after.items,
            before.plan, after.plan, before.storeHeaders, after.storeHeaders, before.storeItems,
            after.storeItems, before.logRows, after.logRows, logs));
  return times;
}

}  // namespace tovrak::bench
