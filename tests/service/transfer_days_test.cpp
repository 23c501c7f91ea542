// The daily transfer shared by the services of one headquarters, on the
// test server: each service a scheduler with the program's own transfer
// routines and its own connection; its lease (or the missing database) is
// set by the test. Every test transfers days of its own, far in the future.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/date_format.h"
#include "db/dialect.h"
#include "db/hq_connection.h"
#include "db_test_env.h"
#include "orders/daily_transfer.h"
#include "service/scheduler.h"

namespace tovrak::test {
namespace {

// One running service. `lease` is what its lease answers at each tick
// (Unknown with `databaseDown`: the database does not answer).
struct Service {
  explicit Service(const Settings& settings) {
    hq.slot() = std::make_unique<Connection>();
    hq.get()->SetConnectionString(TestConnString(Backend::Libpq));
    hq.get()->Open();
    SetDBType(hq.get());
    state.settings = settings;
    activity.Subscribe([this](const ActivityEntry& e) { lines.push_back(e.message); });
    ServiceHooks hooks = DefaultServiceHooks(hq, activity);
    hooks.connectServer = [](ServiceState&) { return true; };
    hooks.serviceWorking = [](ServiceState&, const std::function<void()>&) {};
    hooks.holdLease = [this](ServiceState& s) {
      s.orderDirMissing = dirMissing;
      return databaseDown || dirMissing ? LeaseState::Unknown : lease;
    };
    hooks.reconnect = hooks.holdLease;
    hooks.releaseLease = nullptr;
    scheduler = std::make_unique<Scheduler>(state, hq, activity, std::move(hooks));
    scheduler->Start();
  }
  // The lines that say `day` was transferred.
  int Transfers(const std::string& day) const {
    int n = 0;
    for (const std::string& line : lines) n += line.starts_with("已將" + day) ? 1 : 0;
    return n;
  }
  bool Said(const std::string& text) const {
    for (const std::string& line : lines)
      if (line == text) return true;
    return false;
  }

  LeaseState lease = LeaseState::Active;
  bool databaseDown = false;
  bool dirMissing = false;
  Headquarters hq;
  tovrak::ActivityLog activity;
  ServiceState state;
  std::vector<std::string> lines;
  std::unique_ptr<Scheduler> scheduler;
};

class TransferDaysTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    OpenHQ();
    settings.POTime = "08:00";
    settings.CheckInterval = "100000";  // no passes: only the transfer
    static int counter = 0;
    first = DateTime{2061, 1, 1}.AddDays(static_cast<int>((::getpid() * 3 + counter) % 9000));
    counter += 3;
    for (int i = 0; i < 3; ++i) {
      days.push_back(FormatDate(first.AddDays(i), "YYYY/MM/DD"));
      Order(days.back(), "A1", 2);
    }
  }
  void TearDown() override {
    for (const std::string& d : days)
      for (const char* where : {"TovrakTransfer WHERE OPDate", "ORDERSUM WHERE OPDate",
                                "PO_I WHERE ShipDate", "PO_H WHERE ShipDate"})
        Exec(std::string("DELETE FROM ") + where + " = " + QuotStr(d));
    DbTest::TearDown();
  }
  void Exec(const std::string& sql) { hq.get()->Execute(sql); }
  std::string Value(const std::string& sql) {
    Recordset rs = hq.get()->Execute(sql);
    return rs.Eof() ? "<none>" : rs.Text(0);
  }
  // One delivered order (ship term 2, "外送") of `store` shipped on `day`.
  void Order(const std::string& day, const std::string& store, int qty) {
    const std::string order = "T" + std::to_string(::getpid()) + "x" + std::to_string(++orders);
    Exec("INSERT INTO PO_H (OrderNo, ShipDate, ShipTerm, Status, StoreID) VALUES (" +
         QuotStr(order) + ", " + QuotStr(day) + ", '2', '', " + QuotStr(store) + ")");
    Exec("INSERT INTO PO_I (OrderNo, ShipDate, StoreID, ItemName, ItemCode, Qty, Amt) VALUES (" +
         QuotStr(order) + ", " + QuotStr(day) + ", " + QuotStr(store) + ", '蛋糕', 'C1', " +
         std::to_string(qty) + ", " + std::to_string(qty * 100) + ")");
  }
  std::string Status(const std::string& day) {
    return Value("SELECT Status FROM TovrakTransfer WHERE OPDate = " + QuotStr(day));
  }
  std::string Pieces(const std::string& day) {
    return Value("SELECT coalesce(sum(Qty), 0) FROM ORDERSUM WHERE StoreID = 'ZHQ' AND OPDate = " +
                 QuotStr(day));
  }
  // The clock at `seconds` before the POTime minute of the day after days[i].
  void Before(int i, int seconds) {
    clock.Set(first.AddDays(i + 1).AddSeconds(8 * 3600 - seconds));
  }
  // `n` seconds of ticks of every service given.
  void Run(int n, const std::vector<Service*>& services) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(1);
      for (Service* s : services) s->scheduler->Tick();
    }
  }

  Settings settings;
  DateTime first;
  std::vector<std::string> days;
  int orders = 0;
};

// The holder is frozen across the POTime minute (it does not tick); the
// standby sees the minute and makes the day owed on the server; whoever
// holds the lease next transfers it, and the woken holder does not again.
TEST_F(TransferDaysTest, ADayOwedWhileTheHolderWasFrozenIsTransferredByTheNextHolder) {
  Service holder(settings), standby(settings);
  standby.lease = LeaseState::Standby;
  Before(0, 5);
  Run(70, {&standby});
  EXPECT_EQ(Status(days[0]), "owed");
  EXPECT_EQ(standby.Transfers(days[0]), 0);
  holder.lease = LeaseState::Standby;  // ended meanwhile: the standby takes over
  standby.lease = LeaseState::Active;
  Run(2, {&holder, &standby});
  EXPECT_EQ(standby.Transfers(days[0]), 1);
  EXPECT_EQ(Status(days[0]), "done");
  EXPECT_EQ(Pieces(days[0]), "2");
  Run(200, {&holder, &standby});
  EXPECT_EQ(holder.Transfers(days[0]) + standby.Transfers(days[0]), 1);
}

// Two services on one headquarters: a day caught up by one is not
// transferred again by the other, which still had the day to record (its
// database did not answer at the minute) and takes over later, after a
// store changed its order.
TEST_F(TransferDaysTest, ADayDoneIsNotTransferredAgainByAnotherService) {
  Service north(settings), south(settings);
  south.databaseDown = true;
  Before(0, 5);
  Run(70, {&south, &north});
  EXPECT_EQ(north.Transfers(days[0]), 1);
  Order(days[0], "B2", 5);  // changed after the transfer: only a transfer by hand takes it
  north.lease = LeaseState::Standby;
  south.databaseDown = false;
  Run(200, {&north, &south});
  EXPECT_EQ(south.Transfers(days[0]), 0);
  EXPECT_EQ(Pieces(days[0]), "2");

  // Both active in the same minute: one transfers, the other finds it done.
  north.lease = LeaseState::Active;
  Before(1, 5);
  Run(70, {&south, &north});
  EXPECT_EQ(north.Transfers(days[1]) + south.Transfers(days[1]), 1);
  EXPECT_EQ(Pieces(days[1]), "2");
}

// The owed day is on the server: a service that saw the minute and ended
// before the day was transferred leaves it to the next one started.
TEST_F(TransferDaysTest, ARestartedServiceFindsTheOwedDay) {
  {
    Service before(settings);
    before.lease = LeaseState::Standby;
    Before(0, 5);
    Run(70, {&before});
  }
  EXPECT_EQ(Status(days[0]), "owed");
  Service after(settings);
  Run(1, {&after});
  EXPECT_EQ(after.Transfers(days[0]), 1);
  EXPECT_EQ(Status(days[0]), "done");
}

// Two POTime minutes pass while the database does not answer: each is
// reported as it always was, both days are recorded owed once it answers,
// and both are transferred, the older first.
TEST_F(TransferDaysTest, TwoDaysMissedWhileTheDatabaseWasDownAreBothTransferredOldestFirst) {
  Service service(settings);
  service.databaseDown = true;
  Before(0, 5);
  Run(70, {&service});
  Before(1, 5);
  Run(70, {&service});
  for (const std::string& d : {days[0], days[1]}) {
    EXPECT_TRUE(service.Said("無法將" + d + "的訂單轉入銷售檔,連線恢復後補轉")) << d;
    EXPECT_EQ(Status(d), "<none>");
  }
  service.databaseDown = false;
  Run(1, {&service});
  std::vector<std::string> done;
  for (const std::string& line : service.lines)
    for (const std::string& d : {days[0], days[1]})
      if (line.starts_with("已將" + d)) done.push_back(d);
  EXPECT_EQ(done, (std::vector<std::string>{days[0], days[1]}));
  EXPECT_EQ(Status(days[0]), "done");
  EXPECT_EQ(Status(days[1]), "done");
}

// No incoming directory (a share not mounted yet): the lease is unknown,
// but the database answers, and the transfer does not need the directory.
TEST_F(TransferDaysTest, AMissingIncomingDirectoryDoesNotBlockTheTransfer) {
  Service service(settings);
  service.dirMissing = true;
  Before(0, 5);
  Run(70, {&service});
  EXPECT_EQ(service.Transfers(days[0]), 1);
  EXPECT_FALSE(service.Said("無法將" + days[0] + "的訂單轉入銷售檔,連線恢復後補轉"));
  EXPECT_EQ(Status(days[0]), "done");
}

// The database answers again inside the POTime minute: the missed minute
// is reported, and the day is transferred exactly once.
TEST_F(TransferDaysTest, TheDatabaseBackInsideTheMinuteGivesExactlyOneTransfer) {
  Service service(settings);
  service.databaseDown = true;
  Before(0, 2);
  Run(10, {&service});  // 08:00:08
  service.databaseDown = false;
  Run(300, {&service});
  EXPECT_TRUE(service.Said("無法將" + days[0] + "的訂單轉入銷售檔,連線恢復後補轉"));
  EXPECT_EQ(service.Transfers(days[0]), 1);
  EXPECT_EQ(Pieces(days[0]), "2");
}

// A transfer by hand settles an owed day in its own transaction, and
// adds no row for a day whose time has not come.
TEST_F(TransferDaysTest, ATransferByHandSettlesAnOwedDayOnly) {
  Service service(settings);
  service.lease = LeaseState::Standby;
  Before(0, 5);
  Run(70, {&service});
  ASSERT_EQ(Status(days[0]), "owed");
  service.scheduler->Pause();
  service.scheduler->TransferOrdersOf(days[0]);
  service.scheduler->TransferOrdersOf(days[2]);
  EXPECT_EQ(Status(days[0]), "done");
  EXPECT_EQ(Status(days[2]), "<none>");
  EXPECT_EQ(Pieces(days[2]), "2");
}

}  // namespace
}  // namespace tovrak::test
