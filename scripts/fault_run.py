#!/usr/bin/env python3
"""The fault-schedule run: three real services without a window on a private
PostgreSQL, store files written over several days, a seeded schedule of
faults, then the invariants checked against the databases and the files.

usage: fault_run.py SEED MINUTES [--exe PATH] [--keep]

Two services share the incoming directory "north" (active and standby), a
third receives "south"; all three write into one headquarters database.
The services' wall clock is moved through the test-only clock offset file
(TOVRAK_TEST_CLOCK_OFFSET_FILE): every day segment starts 10 seconds before
POTime of the next day, so each segment makes one day owed for transfer.

Exit code 0 when every invariant held, 1 on a violation, 2 when the run
itself could not be set up. Every violation line names the seed.
"""
import ctypes
import datetime
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PGBIN = "/usr/lib/postgresql/15/bin"
POTIME = "06:00"
CHECK_INTERVAL = 2
LEASE_TIMEOUT = 10
START_DELAY = 30  # the service's own automatic start
SETTLE_LIMIT = 240  # seconds the services get to settle after the schedule
DRAIN_LIMIT = 150  # seconds the files of a day get before the next day

# Stores: id, incoming directory, store database (None: headquarters only).
STORES = {"001": ("north", "ZS001"), "012": ("north", "ZS012"), "020": ("south", None)}
FACTORY_OF_STORE = {"001": "F1", "012": "F2", "020": "F3"}
MENU = [  # TypeNo, TypeName, ItemCode, ItemName, Price, KPType, ItemType
    (1, "蛋糕", "C001", "鮮奶油蛋糕", 450, "K1", "1"),
    (1, "蛋糕", "C002", "芋泥蛋糕", 520, "K1", "1"),
    (2, "喜餅", "W001", "綠豆椪", 60, "K2", "2"),
    (2, "喜餅", "W002", "鳳梨酥", 35, "K2", "2"),
    (2, "喜餅", "W003", "蛋黃酥", 45, "K2", "2"),
]
# Which factory makes an item for a store: F0 (the store's own) for the
# cakes, F1 for the rest.
def factory_for(store, item):
    return FACTORY_OF_STORE[store] if item[0] == 1 else "F1"


H_COLS = ("SourceID,OrderType,OrderNo,OrderDate,AreaCode,CustName,VIPNo,Addr,TEL1,TEL2,UBNo,"
          "INVCustName,INVType,PayType,ShipDate,ShipTime,ShipCustName,ShipAddr,ShipTerm,ShipTEL1,"
          "ShipTEL2,Discount,MiscAmt,PayedAmt,Amt,INVMark,ClearMark,Status,Remark,POSID,UserID,"
          "UpdUserID,StoreID,FileDate,UpdDate")
I_COLS = ("SourceID,OrderType,OrderNo,OrderDate,AreaCode,ShipDate,ShipTime,PayType,ListNo,TypeNo,"
          "TypeName,ItemName,Price,PriceType,PriceCap,Qty,Amt,KPType,ItemType,ItemCode,DelMark,"
          "Remark,POSID,UserID,UpdUserID,StoreID,FileDate,UpdDate")


def log(msg):
    print(time.strftime("%H:%M:%S ") + msg, flush=True)


class Setup(Exception):
    pass


# ---------------------------------------------------------------- database
class Cluster:
    def __init__(self):
        out = subprocess.run(["bash", os.path.join(ROOT, "scripts/pg-start.sh")], check=True,
                             capture_output=True, text=True, timeout=180).stdout
        env = {}
        for line in out.splitlines():
            if line.startswith("export "):
                k, v = line[7:].split("=", 1)
                env[k] = v.strip("'")
        self.dir = env["TOVRAK_PG_DIR"]
        self.port = env["TOVRAK_TEST_PGPORT"]
        self.runas = ["runuser", "-u", "postgres", "--"] if os.getuid() == 0 else []

    def psql(self, sql, db="ZHQ", timeout=30):
        """Rows of the last statement as lists of text; None on failure."""
        cmd = self.runas + [PGBIN + "/psql", "-X", "-q", "-A", "-t", "-F", "\x1f", "-h", self.dir,
                            "-p", self.port, "-U", "postgres", "-d", db, "-v", "ON_ERROR_STOP=1"]
        env = dict(os.environ, PGAPPNAME="faultrun", PGCONNECT_TIMEOUT="10")
        try:
            r = subprocess.run(cmd, input=sql, capture_output=True, text=True, timeout=timeout,
                               env=env, cwd="/")
        except subprocess.TimeoutExpired:
            return None
        if r.returncode != 0:
            return None
        return [line.split("\x1f") for line in r.stdout.splitlines() if line != ""]

    def must(self, sql, db="ZHQ"):
        rows = self.psql(sql, db)
        if rows is None:
            raise Setup("statement failed: " + sql[:200])
        return rows

    def restart(self):
        # The server's output goes to its log, never to a pipe of ours that
        # the new server would hold open.
        subprocess.run(self.runas + [PGBIN + "/pg_ctl", "-D", self.dir + "/data", "-m", "fast",
                                     "-l", self.dir + "/server.log", "-w", "-t", "60", "restart"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=90, cwd="/")

    def stop(self):
        subprocess.run(["bash", os.path.join(ROOT, "scripts/pg-stop.sh"), self.dir],
                       capture_output=True, timeout=90)


# ---------------------------------------------------------------- services
def die_with_parent():
    # A service outlives no harness that was killed (a test's time-out).
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def http(port, path, timeout=5):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=timeout) as r:
            return r.status, r.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode("utf-8", "replace")
    except Exception:
        return None, ""


class Service:
    def __init__(self, name, exe, dirname, orderdir, cluster, clockfile, root):
        self.name, self.dirname, self.orderdir = name, dirname, orderdir
        self.home = os.path.join(root, "svc-" + name)
        os.makedirs(self.home)
        self.exe = os.path.join(self.home, "Tovrak")
        shutil.copy2(exe, self.exe)
        self.port = free_port()
        self.clockfile, self.cluster = clockfile, cluster
        self.proc = None
        self.stdout = None
        self.write_ini()

    def write_ini(self):
        lines = ["[Param]", f"CheckInterval={CHECK_INTERVAL}", "DataSource=127.0.0.1",
                 f"DBPort={self.cluster.port}", f"OrderDir={self.orderdir}", "DBProvider=POSTGRES",
                 f"POTime={POTIME}", f"LeaseTimeout={LEASE_TIMEOUT}", "DBCommandTimeout=60",
                 "StatusAddress=127.0.0.1", f"StatusPort={self.port}", "DefUserID=faultrun"]
        with open(os.path.join(self.home, "Tovrak.INI"), "wb") as f:
            f.write("".join(l + "\r\n" for l in lines).encode("cp950"))

    def start(self):
        env = dict(os.environ, TOVRAK_TEST_CLOCK_OFFSET_FILE=self.clockfile,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"), HOME=self.home)
        env.pop("NOTIFY_SOCKET", None)
        env.pop("JOURNAL_STREAM", None)
        out = open(os.path.join(self.home, "stdout.log"), "ab")
        self.proc = subprocess.Popen([self.exe, "--config", self.home, "--data", self.home],
                                     stdout=out, stderr=subprocess.STDOUT, env=env,
                                     cwd=self.home, start_new_session=True,
                                     preexec_fn=die_with_parent)
        out.close()

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def signal(self, sig):
        if self.running():
            os.kill(self.proc.pid, sig)

    def wait_exit(self, limit):
        try:
            self.proc.wait(timeout=limit)
            return True
        except subprocess.TimeoutExpired:
            return False

    def metrics(self):
        code, text = http(self.port, "/metrics")
        if code != 200:
            return None
        values = {}
        for line in text.splitlines():
            if line and not line.startswith("#"):
                k, _, v = line.rpartition(" ")
                values[k] = v
        return values

    def activity_text(self):
        # Standard output over every start: the activity log's lines. The
        # trace log cannot count them: the program empties it once it
        # passes 100 KB, at each turn of the day.
        try:
            with open(os.path.join(self.home, "stdout.log"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def trace_text(self):
        try:
            with open(os.path.join(self.home, "Tovrak.LOG"), "rb") as f:
                return f.read().decode("cp950", "replace")
        except OSError:
            return ""


# ---------------------------------------------------------------- store files
def lit(v):
    return "" if v is None else f"'{v}'"


class Order:
    def __init__(self, store, number, order_day, ship_day, batch):
        self.store, self.number, self.order_day, self.ship_day = store, number, order_day, ship_day
        self.batch = batch
        self.items = []  # (menu index, qty)
        self.term, self.status = "1", "新訂單"
        self.version = 0
        self.deleted = self.picked = self.frozen = False
        self.good_text = None  # bytes of the last good version
        self.bad = None  # kind of the bad file that froze it

    def name(self):
        return f"PO{self.number}.txt"

    def lines(self):
        d, s = f"{self.order_day:%Y/%m/%d}", f"{self.ship_day:%Y/%m/%d}"
        amt = sum(MENU[i][4] * q for i, q in self.items)
        stamp = f"'{d} 10:00:{self.version % 60:02d}'"
        out = ["TABLECSV_PO_H", H_COLS,
               f"'POS','1','{self.number}',#{d}#,'N','王小明','','台中市西區公益路200號','0933555666',"
               f",,,'2','現金',#{s}#,'1400','王小明','台中市西區公益路200號','{self.term}','0933555666'"
               f",,'',0,{amt},{amt},,'N','{self.status}','v{self.version}','POS01','U01',,"
               f"'{self.store}',{stamp},",
               "TABLECSV_PO_I", I_COLS]
        for n, (i, q) in enumerate(self.items, 1):
            t, tn, code, name, price, kp, kind = MENU[i]
            out.append(f"'POS','1','{self.number}',#{d}#,'N',#{s}#,'1400','現金',{n},{t},'{tn}',"
                       f"'{name}',{price},'1','單價',{q},{price * q},'{kp}','{kind}','{code}',,'',"
                       f"'POS01','U01',,'{self.store}',{stamp},")
        return out


def encode(lines):
    return "".join(l + "\r\n" for l in lines).encode("cp950")


class Daily:
    def __init__(self, store, day):
        self.store, self.day = store, day
        self.checks = []  # (CheckNo, Amt)
        self.cards = []  # (CardNo, Amt)
        self.frozen = False
        self.good_text = None
        self.version = 0

    def name(self):
        return f"SE{self.day:%Y%m%d}_{self.store}.txt"

    def lines(self, refused=False):
        d = f"{self.day:%Y/%m/%d}"
        out = ["TABLECSV_OCHECK", "storeid,opdate,CheckNo,POSID,CheckTime,Amt,PayType,UserID"]
        for n, (no, amt) in enumerate(self.checks):
            a = "'十元'" if refused and n == len(self.checks) - 1 else str(amt)
            out.append(f"'{self.store}',#{d}#,'{no}','POS01',#{d} 10:{n % 60:02d}:00#,{a},'現金','U01'")
        out += ["TABLECSV_MATORDER", "storeid,opdate,MatCode,MatName,Qty,Unit",
                f"'{self.store}',#{d}#,'M001','麵粉',20,'公斤'",
                "TABLECSV_VCARDLOG", "TxnDept,TxnDate,CardNo,TxnType,Amt,Points"]
        for no, amt in self.cards:
            out.append(f"'{self.store}',#{d}#,'{no}','S',{amt},{amt // 100}")
        return out


# ---------------------------------------------------------------- the run
class Run:
    def __init__(self, seed, minutes, exe, keep):
        self.seed, self.minutes, self.exe, self.keep = seed, minutes, exe, keep
        # The faults and their times come from the seed alone; the uploads
        # from a generator of their own, which also follows what the
        # services have taken.
        self.frng = random.Random(seed)
        self.rng = random.Random(seed * 7919 + 1)
        self.violations = []
        self.faults = []
        self.orders = {}
        self.dailies = {}
        self.bad_files = []  # (dirname, name, kind, owner)
        self.batches = set()
        self.slow = []  # slow writes in progress: [path, data, written]
        self.day = None  # the services' current day
        self.offset = 0
        self.crossed = []  # days made owed (the day before each POTime crossed)
        self.moved = set()  # incoming directories moved away
        self.full = False
        self.t0 = time.monotonic()
        self.root = tempfile.mkdtemp(prefix="tovrak-faultrun.")
        os.chmod(self.root, 0o755)
        self.mounted = []

    # -- helpers
    def at(self):
        return f"{time.monotonic() - self.t0:7.1f}s"

    def violation(self, text):
        line = f"VIOLATION seed={self.seed}: {text}"
        self.violations.append(line)
        log(line)

    def fault(self, text):
        self.faults.append(f"{self.at()} {text}")
        log("fault " + text)

    def incoming(self, dirname):
        return os.path.join(self.root, dirname, "StoreDD")

    def backup(self, store):
        return os.path.join(self.root, STORES[store][0], store)

    def set_clock(self, target):
        self.offset = int(target.timestamp() - time.time())
        tmp = self.clockfile + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(self.offset))
        os.replace(tmp, self.clockfile)

    def fake_now(self):
        return datetime.datetime.fromtimestamp(time.time() + self.offset)

    # -- set-up
    def setup(self):
        self.cluster = Cluster()
        log(f"PostgreSQL on 127.0.0.1:{self.cluster.port} ({self.cluster.dir})")
        self.clockfile = os.path.join(self.root, "clock-offset")
        self.today0 = datetime.date.today() + datetime.timedelta(days=1 + self.frng.randrange(300))
        self.set_clock(datetime.datetime.combine(self.today0, datetime.time(5, 0)))
        self.day = self.today0
        for dirname in ("north", "south"):
            os.makedirs(os.path.join(self.root, dirname))
            if os.getuid() == 0:
                # A small file system of its own, so that it can be filled up.
                r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs",
                                    os.path.join(self.root, dirname)], capture_output=True)
                if r.returncode == 0:
                    self.mounted.append(os.path.join(self.root, dirname))
            os.makedirs(self.incoming(dirname))
        self.cluster.must(self.seed_sql())
        self.services = [
            Service("north-a", self.exe, "north", self.incoming("north"), self.cluster,
                    self.clockfile, self.root),
            Service("north-b", self.exe, "north", self.incoming("north"), self.cluster,
                    self.clockfile, self.root),
            Service("south", self.exe, "south", self.incoming("south"), self.cluster,
                    self.clockfile, self.root),
        ]
        for s in self.services:
            s.start()
        log(f"services started: " + ", ".join(f"{s.name} (status port {s.port})"
                                               for s in self.services))
        deadline = time.monotonic() + START_DELAY + 60
        while time.monotonic() < deadline:
            if all(self.healthy(s) for s in self.services) and self.holders_ok():
                return
            time.sleep(1)
        raise Setup("the services did not start within %d s (see %s)"
                    % (START_DELAY + 60, self.root))

    def seed_sql(self):
        sql = ["DELETE FROM ProdFSet;"]
        for store in STORES:
            for t, _, _, name, *_ in MENU:
                f = "F0" if t == 1 else "F1"
                sql.append(f"INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID, FileDate) "
                           f"VALUES ('{store}', '{name}', {t}, '{f}', now());")
        # Orders already delivered on the two days the first segments make owed.
        for k in (-1, 0):
            day = self.today0 + datetime.timedelta(days=k)
            for n, store in enumerate(STORES):
                no = f"SEED{k + 1}{n}"
                term = str(2 + (n % 2))
                items = [(n % len(MENU), 2 + n), ((n + 2) % len(MENU), 1 + k + 1)]
                amt = sum(MENU[i][4] * q for i, q in items)
                sql.append("INSERT INTO PO_H (SourceID, OrderType, OrderNo, OrderDate, ShipDate, "
                           "ShipTerm, Status, Amt, StoreID, FileDate) VALUES ('POS', '1', "
                           f"'{no}', '{day}', '{day}', '{term}', '已出貨', {amt}, '{store}', now());")
                for ln, (i, q) in enumerate(items, 1):
                    t, _, code, name, price, kp, kind = MENU[i]
                    sql.append("INSERT INTO PO_I (SourceID, OrderType, OrderNo, OrderDate, ShipDate,"
                               " ListNo, TypeNo, ItemName, Price, PriceType, PriceCap, Qty, Amt, "
                               "KPType, ItemType, ItemCode, StoreID, FileDate) VALUES ('POS', '1', "
                               f"'{no}', '{day}', '{day}', {ln}, {t}, '{name}', {price}, '1', "
                               f"'單價', {q}, {price * q}, '{kp}', '{kind}', '{code}', '{store}', "
                               "now());")
        return "\n".join(sql)

    def healthy(self, s):
        code, _ = http(s.port, "/healthz")
        return code == 200

    def lease_states(self, s):
        m = s.metrics()
        if m is None:
            return None
        return [k.split('"')[1] for k, v in m.items() if k.startswith("tovrak_lease{") and v == "1"]

    def holders_ok(self):
        for dirname in ("north", "south"):
            active = [s for s in self.services if s.dirname == dirname and s.running()
                      and "active" in (self.lease_states(s) or [])]
            if len(active) != 1:
                return False
        return True

    # -- the generator
    def dir_ok(self, dirname):
        return dirname not in self.moved and not self.full

    def file_waiting(self, dirname, name):
        return os.path.exists(os.path.join(self.incoming(dirname), name)) or any(
            w[0] == os.path.join(self.incoming(dirname), name) for w in self.slow)

    def put(self, dirname, name, data):
        """Writes a store file as an upload does: whole under a temporary name and
        renamed, or now and then slowly under its own name."""
        path = os.path.join(self.incoming(dirname), name)
        if data and self.rng.random() < 0.15:
            self.slow.append([path, data, 0])
            return True
        tmp = os.path.join(self.incoming(dirname), "." + name + ".part")
        try:
            with open(tmp, "wb") as f:
                f.write(data)
            os.replace(tmp, path)
            return True
        except OSError:
            try:
                os.unlink(tmp)
            except OSError:
                pass
            return False

    def slow_step(self):
        for w in list(self.slow):
            path, data, done = w
            n = min(len(data), done + max(64, len(data) // 8))
            try:
                with open(path, "r+b" if done else "wb") as f:
                    f.seek(done)
                    f.write(data[done:n])
            except OSError:
                continue  # the directory is away or full: the upload goes on later
            w[2] = n
            if n >= len(data):
                self.slow.remove(w)

    def new_batch(self, store, order_day, ship_day):
        for b in self.rng.sample(range(1, 10), 9):
            if (store, "o", order_day, b) not in self.batches and \
                    (store, "s", ship_day, b) not in self.batches:
                self.batches.add((store, "o", order_day, b))
                self.batches.add((store, "s", ship_day, b))
                return b
        return None

    def random_items(self):
        picks = self.rng.sample(range(len(MENU)), self.rng.randint(1, 3))
        return [(i, self.rng.randint(1, 12)) for i in picks]

    def generate(self):
        """One upload of a store, chosen by the seed."""
        r = self.rng.random()
        store = self.rng.choice(list(STORES))
        dirname = STORES[store][0]
        if not self.dir_ok(dirname):
            return
        changeable = [o for o in self.orders.values()
                      if o.store == store and not (o.deleted or o.picked or o.frozen)
                      and o.ship_day > self.day and not self.file_waiting(dirname, o.name())]
        if r < 0.35 or not changeable:
            ship = self.day + datetime.timedelta(days=self.rng.randint(1, 3))
            b = self.new_batch(store, self.day, ship)
            if b is None:
                return
            o = Order(store, f"{self.day:%y%m%d}S{store}-{b}", self.day, ship, b)
            o.items, o.term = self.random_items(), self.rng.choice("123")
            if self.send_order(o):
                self.orders[o.number] = o
        elif r < 0.55:  # re-sent, changed, sometimes cancelled
            o = self.rng.choice(changeable)
            before = (o.items, o.term, o.status)
            o.items = self.random_items()
            o.term = self.rng.choice("123")
            o.status = "已取消" if self.rng.random() < 0.25 else "新訂單"
            if not self.send_order(o):
                o.items, o.term, o.status = before
        elif r < 0.62:  # deleted at the store
            o = self.rng.choice(changeable)
            if self.put(dirname, o.name(), encode(["TABLECSV_DELETE"])):
                o.deleted = True
        elif r < 0.72:  # picked up
            o = self.rng.choice(changeable)
            if self.put(dirname, "PT" + o.number + ".txt", b"picked up\r\n"):
                o.picked = True
        elif r < 0.85:  # daily data of yesterday
            key = (store, self.day - datetime.timedelta(days=1))
            d = self.dailies.get(key) or Daily(*key)
            if d.frozen or self.file_waiting(dirname, d.name()):
                return
            before = (d.version, d.checks, d.cards)
            d.version += 1
            d.checks = [(f"{store}{d.version:02d}{n:03d}", self.rng.randint(50, 900))
                        for n in range(self.rng.randint(1, 25))]
            d.cards = [(f"V{store}{d.version:02d}{n:02d}", 100 * self.rng.randint(1, 9))
                       for n in range(self.rng.randint(1, 4))]
            data = encode(d.lines())
            if self.put(dirname, d.name(), data):
                d.good_text = data
                self.dailies[key] = d
            else:
                d.version, d.checks, d.cards = before
        else:
            self.send_bad(store, dirname, changeable)

    def send_order(self, o):
        o.version += 1
        data = encode(o.lines())
        if self.put(STORES[o.store][0], o.name(), data):
            o.good_text = data
            return True
        o.version -= 1
        return False

    def send_bad(self, store, dirname, changeable):
        kind = self.rng.choice(["garbled", "zero-byte", "refused-value", "daily-refused"])
        # The application log's rows from here on are this file's: the good
        # version of the same name was reported before it left the directory.
        rows = self.cluster.psql("SELECT coalesce(max(RNo), 0) FROM xxAPLOG")
        if not rows:
            return  # the server is away: the store sends it later
        mark = int(rows[0][0])
        if kind == "daily-refused":
            done = [d for d in self.dailies.values() if d.store == store and not d.frozen
                    and not self.file_waiting(dirname, d.name())]
            if not done:
                return
            d = self.rng.choice(done)
            if self.put(dirname, d.name(), encode(d.lines(refused=True))):
                d.frozen = True
                self.bad_files.append((dirname, d.name(), kind, mark))
            return
        if not changeable:
            return
        o = self.rng.choice(changeable)
        if kind == "garbled" and self.rng.random() < 0.5:
            kind = "garbled-text"
            # Readable text without any section header (an upload cut short,
            # an error page saved under the order's name).
            data = encode(["<html><body>550 傳輸中斷</body></html>", o.number])
        elif kind == "garbled":
            junk = bytes(self.rng.randrange(256) for _ in range(self.rng.randint(20, 300)))
            data = junk.replace(b"TABLECSV", b"tablecsv").replace(b"\r\n", b"\n") + b"\r\n"
        elif kind == "zero-byte":
            data = b""
        else:
            lines = o.lines()
            lines[-1] = lines[-1].replace(f",{o.items[-1][1]},", ",'十二',", 1)
            data = encode(lines)
        path = os.path.join(self.incoming(dirname), o.name())
        try:
            if data:
                if not self.put(dirname, o.name(), data):
                    return
            else:
                open(path, "wb").close()
        except OSError:
            return
        o.frozen, o.bad = True, kind
        self.bad_files.append((dirname, o.name(), kind, mark))

    # -- faults
    def choose_fault(self):
        kinds = ["kill", "stop", "term", "server-restart", "terminate", "nologin", "move-dir",
                 "fill-fs"]
        return self.frng.choice(kinds)

    def apply_fault(self, kind):
        """Applies a fault; returns (seconds it lasts, the function that ends it)."""
        # A slow upload must not pause for the size check's 3 seconds while
        # the fault blocks this loop (a restart of the server) or fills the
        # disk under it: uploads in progress end first.
        for _ in range(100):
            if not self.slow or self.full or self.moved:
                break
            self.slow_step()
        svc = self.frng.choice(self.services)
        self.last_target = svc if kind in ("kill", "term") else None
        if kind == "kill":
            self.fault(f"SIGKILL {svc.name}")
            svc.signal(signal.SIGKILL)
            svc.wait_exit(10)
            return self.frng.uniform(1, 6), lambda: self.restart(svc)
        if kind == "stop":
            hold = self.frng.choice([self.frng.uniform(2, 5), self.frng.uniform(LEASE_TIMEOUT + 3,
                                                                                LEASE_TIMEOUT + 12)])
            self.fault(f"SIGSTOP {svc.name} for {hold:.0f}s")
            svc.signal(signal.SIGSTOP)

            def cont():
                self.fault(f"SIGCONT {svc.name}")
                svc.signal(signal.SIGCONT)
            return hold, cont
        if kind == "term":
            self.fault(f"SIGTERM {svc.name}")
            svc.signal(signal.SIGTERM)
            if svc.proc and not svc.wait_exit(10):
                self.violation(f"{svc.name} did not end within 10 s of SIGTERM")
                svc.signal(signal.SIGKILL)
                svc.wait_exit(10)
            elif svc.proc and svc.proc.returncode not in (0, None):
                self.violation(f"{svc.name} ended with exit code {svc.proc.returncode} on SIGTERM")
            return self.frng.uniform(1, 6), lambda: self.restart(svc)
        if kind == "server-restart":
            self.fault("PostgreSQL restarted")
            self.cluster.restart()
            return 0, None
        if kind == "terminate":
            rows = self.cluster.psql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                     "WHERE usename = 'KBHX'")
            self.fault(f"sessions of KBHX ended on the server ({rows[0][0] if rows else '?'})")
            return 0, None
        if kind == "nologin":
            hold = self.frng.uniform(3, 15)
            self.fault(f"login of KBHX refused for {hold:.0f}s (and its sessions ended)")
            self.cluster.psql('ALTER ROLE "KBHX" NOLOGIN')
            self.cluster.psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                              "WHERE usename = 'KBHX'")

            def login():
                self.fault("login of KBHX allowed again")
                for _ in range(10):
                    if self.cluster.psql('ALTER ROLE "KBHX" LOGIN') is not None:
                        return
                    time.sleep(1)
            return hold, login
        if kind == "move-dir":
            dirname = self.frng.choice(["north", "south"])
            hold = self.frng.uniform(3, 12)
            src = self.incoming(dirname)
            self.fault(f"incoming directory {dirname} moved away for {hold:.0f}s")
            os.rename(src, src + ".away")
            self.moved.add(dirname)

            def back():
                self.fault(f"incoming directory {dirname} moved back")
                os.rename(src + ".away", src)
                self.moved.discard(dirname)
            return hold, back
        if kind == "fill-fs":
            if not self.mounted:
                self.fault("file system full: skipped (needs root for a tmpfs of its own)")
                return 0, None
            mount = self.frng.choice(self.mounted)
            hold = self.frng.uniform(3, 12)
            filler = os.path.join(mount, ".filler")
            self.fault(f"file system of {os.path.basename(mount)} full for {hold:.0f}s")
            try:
                with open(filler, "wb") as f:
                    while True:
                        f.write(b"\0" * 65536)
            except OSError:
                pass
            self.full = True

            def free():
                self.fault(f"file system of {os.path.basename(mount)} freed")
                os.unlink(filler)
                self.full = False
            return hold, free
        raise AssertionError(kind)

    def restart(self, svc):
        self.fault(f"{svc.name} started again")
        svc.start()

    def watch_exits(self, down):
        """A service that ended without being told to is a violation; it is
        started again so that the run goes on."""
        for s in self.services:
            if s is not down and s.proc is not None and s.proc.poll() is not None:
                self.violation(f"{s.name} ended by itself with exit code {s.proc.returncode} "
                               f"(see {s.home}/stdout.log and Tovrak.ERR)")
                s.start()

    # -- waiting
    def staying(self, dirname):
        """Names that must stay in an incoming directory: the bad files."""
        return {name for d, name, kind, _ in self.bad_files if d == dirname}

    def waiting_files(self):
        left = []
        for dirname in ("north", "south"):
            try:
                names = os.listdir(self.incoming(dirname))
            except OSError:
                names = []
            left += [f"{dirname}/{n}" for n in names
                     if not n.startswith(".") and n not in self.staying(dirname)]
        return left + [w[0] for w in self.slow]

    def drain(self, limit, why):
        deadline = time.monotonic() + limit
        shown = time.monotonic()
        while time.monotonic() < deadline:
            self.slow_step()
            if not self.waiting_files():
                return True
            if time.monotonic() - shown > 30:
                shown = time.monotonic()
                log(f"{why}: waiting for " + ", ".join(sorted(self.waiting_files())[:6]))
            time.sleep(0.5)
        self.violation(f"{why}: files still waiting after {limit} s: "
                       + ", ".join(sorted(self.waiting_files())[:10]))
        return False

    # -- the schedule
    def schedule(self):
        # MINUTES is the schedule's wall time, the waits for each day's
        # uploads included: days of 30 s of uploads and faults (shorter for
        # a run under a minute) follow each other until it is spent, at
        # least two of them.
        total = self.minutes * 60
        seg_len = min(30.0, total / 2)
        started = time.monotonic()
        active = None  # (ends at, end function)
        next_fault = time.monotonic() + self.frng.uniform(2, 6)
        k = -1
        while k < 1 or time.monotonic() - started + seg_len <= total:
            k += 1
            # Before the next day: the uploads of this day imported, then the
            # clock 10 s before POTime of the day after.
            if active:
                if active[1]:
                    active[1]()
                active = None
            if k > 0:
                self.drain(DRAIN_LIMIT, f"before day {k}")
            self.day = self.today0 + datetime.timedelta(days=k)
            hh, mm = map(int, POTIME.split(":"))
            self.set_clock(datetime.datetime.combine(self.day, datetime.time(hh, mm))
                           - datetime.timedelta(seconds=10))
            self.crossed.append(self.day - datetime.timedelta(days=1))
            self.fault(f"clock moved to {self.fake_now():%Y/%m/%d %H:%M:%S} (POTime {POTIME})")
            seg_end = time.monotonic() + seg_len
            next_upload = time.monotonic()
            while time.monotonic() < seg_end:
                now = time.monotonic()
                if active and now >= active[0]:
                    if active[1]:
                        active[1]()
                    active = None
                    next_fault = now + self.frng.uniform(2, 8)
                if not active and now >= next_fault:
                    hold, end = self.apply_fault(self.choose_fault())
                    active = (time.monotonic() + hold, end, self.last_target)
                self.watch_exits(active[2] if active else None)
                if now >= next_upload:
                    self.generate()
                    next_upload = now + self.rng.uniform(0.3, 2.0)
                self.slow_step()
                time.sleep(0.2)
        if active and active[1]:
            active[1]()

    # -- the end
    def restore(self):
        for dirname in list(self.moved):
            os.rename(self.incoming(dirname) + ".away", self.incoming(dirname))
            self.moved.discard(dirname)
        self.cluster.psql('ALTER ROLE "KBHX" LOGIN')
        for s in self.services:
            if s.running():
                s.signal(signal.SIGCONT)
            else:
                s.start()

    def settle(self):
        log("settling")
        deadline = time.monotonic() + SETTLE_LIMIT
        while self.slow and time.monotonic() < deadline:
            self.slow_step()
            time.sleep(0.3)
        ok = self.drain(max(10, deadline - time.monotonic()), "after the schedule")
        # The days made owed: a completed transfer line for each, or the limit.
        # and every service healthy again.
        while time.monotonic() < deadline:
            done = self.days_done()
            if all(f"{d:%Y-%m-%d}" in done for d in self.crossed) and self.holders_ok() \
                    and all(self.healthy(s) for s in self.services):
                break
            time.sleep(1)
        log(f"settled after {SETTLE_LIMIT - (deadline - time.monotonic()):.0f} s")
        return ok

    def transfer_count(self, day):
        # A line folded by the terminal ("(重複 N 次,…") stands for N of them.
        mark = f"已將{day:%Y/%m/%d}的訂貨資料轉入銷售檔"
        n = 0
        for s in self.services:
            for line in s.activity_text().splitlines():
                if mark in line:
                    folded = re.search(r"\(重複 (\d+) 次", line)
                    n += int(folded.group(1)) - 1 if folded else 1
        return n

    def days_done(self):
        rows = self.cluster.psql("SELECT to_char(OPDate, 'YYYY-MM-DD') FROM TovrakTransfer "
                                 "WHERE Status = 'done'", "ZHQ") or []
        return {r[0] for r in rows}

    def check(self):
        self.check_orders()
        self.check_dailies()
        self.check_bad()
        self.check_transfers()
        self.check_sessions()
        self.check_health()

    def q(self, sql, db="ZHQ"):
        rows = self.cluster.psql(sql, db)
        if rows is None:
            self.violation(f"the check's query failed on {db}: {sql[:120]}")
            return []
        return rows

    def check_orders(self):
        for o in self.orders.values():
            where = f"OrderNo = '{o.number}'"
            dbs = [("ZHQ", "headquarters")]
            if STORES[o.store][1]:
                dbs.append((STORES[o.store][1], "store database " + STORES[o.store][1]))
            # The version the databases must hold: the last good one.
            for db, what in dbs:
                h = self.q(f"SELECT Status, ShipTerm, ShipDate, Amt::int, Remark FROM PO_H WHERE {where}",
                           db)
                items = sorted(tuple(r) for r in self.q(
                    f"SELECT ListNo, ItemName, Qty, Amt::int FROM PO_I WHERE {where}", db))
                if o.deleted:
                    if h or items:
                        self.violation(f"order {o.number} deleted by the store still has "
                                       f"{len(h)} header and {len(items)} item rows in {what}")
                    continue
                if len(h) != 1:
                    self.violation(f"order {o.number} (version {o.version}, {o.name()}) has "
                                   f"{len(h)} header rows in {what}, expected 1")
                    continue
                status = "已取貨" if (o.picked and db == "ZHQ") else o.status
                want_h = [status, o.term, f"{o.ship_day}", str(sum(MENU[i][4] * q for i, q in o.items)),
                          f"v{o.version}"]
                want_i = sorted((str(n), MENU[i][3], str(q), str(MENU[i][4] * q))
                                for n, (i, q) in enumerate(o.items, 1))
                if h[0] != want_h or items != want_i:
                    self.violation(f"order {o.number} in {what}: header {h[0]} items {items}, "
                                   f"expected version {o.version}: {want_h} {want_i}"
                                   + (f" (a {o.bad} file was sent after it)" if o.bad else ""))
            if o.deleted:
                continue
            plan = sorted(tuple(r) for r in self.q(
                f"SELECT OrderNo, ItemName, Qty, FactoryID FROM PRODPLAN WHERE OrderDate = "
                f"'{o.ship_day}' AND StoreID = '{o.store}' AND BatchID = '{o.batch}'"))
            pno = f"P{o.ship_day:%y%m%d}S{o.batch}"
            want = sorted((pno, MENU[i][3], str(q), factory_for(o.store, MENU[i]))
                          for i, q in o.items)
            if plan != want:
                self.violation(f"delivery plan of order {o.number} (version {o.version}): "
                               f"{plan}, expected {want}")
            # The file of the last good version in the store's backup directory.
            name = "PT" + o.number + ".txt" if o.picked else o.name()
            path = os.path.join(self.backup(o.store), o.name())
            try:
                with open(path, "rb") as f:
                    kept = f.read()
            except OSError:
                kept = None
            if kept != o.good_text:
                self.violation(f"{o.name()}: the backup directory holds "
                               + ("nothing" if kept is None else f"{len(kept)} bytes that are not "
                                  f"version {o.version}"))
            if o.picked and not os.path.exists(os.path.join(self.backup(o.store), name)):
                self.violation(f"{name}: not in the backup directory")

    def check_dailies(self):
        for d in self.dailies.values():
            checks = sorted(tuple(r) for r in self.q(
                f"SELECT CheckNo, Amt::int FROM OCHECK WHERE storeid = '{d.store}' "
                f"AND opdate = '{d.day}'"))
            cards = sorted(tuple(r) for r in self.q(
                f"SELECT CardNo, Amt::int FROM VCARDLOG WHERE TxnDept = '{d.store}' "
                f"AND TxnDate = '{d.day}'"))
            want_c = sorted((no, str(a)) for no, a in d.checks)
            want_v = sorted((no, str(a)) for no, a in d.cards)
            if checks != want_c or cards != want_v:
                self.violation(f"daily data {d.name()} (version {d.version}): OCHECK {len(checks)} "
                               f"rows, VCARDLOG {len(cards)} rows, expected {len(want_c)} and "
                               f"{len(want_v)} of the last good version")
            logs = [os.path.join(s.home, "LOG", d.name()) for s in self.services
                    if s.dirname == STORES[d.store][0]]
            if not d.frozen and not any(self.same(p, d.good_text) for p in logs):
                self.violation(f"daily data {d.name()}: its last version is in no LOG folder")

    @staticmethod
    def same(path, data):
        try:
            with open(path, "rb") as f:
                return f.read() == data
        except OSError:
            return False

    def check_bad(self):
        for dirname, name, kind, mark in self.bad_files:
            path = os.path.join(self.incoming(dirname), name)
            here = os.path.exists(path)
            msgs = [r[0] for r in self.q(
                f"SELECT LogMsg FROM xxAPLOG WHERE RNo > {mark} AND "
                f"(LogMsg LIKE '%{name}%' OR Remark = '{name}') ORDER BY RNo")]
            if kind == "zero-byte":
                if not here or os.path.getsize(path) != 0:
                    self.violation(f"zero-byte {name} in {dirname}: no longer in the incoming "
                                   "directory as it was")
                if msgs:
                    self.violation(f"zero-byte {name} in {dirname} was handled: {msgs[-1]}")
                continue
            ok_msgs = [m for m in msgs if "成功" in m]
            failed = [m for m in msgs if "失敗" in m]
            if not failed:
                self.violation(f"{kind} {name} in {dirname}: no failure in xxAPLOG"
                               + (f" (last: {msgs[-1]})" if msgs else ""))
            # (the application log keeps its messages without commas)
            if kind == "refused-value" and not any(m.startswith("資料庫寫入失敗") and "PO_I" in m
                                                   for m in msgs):
                self.violation(f"{kind} {name}: no \"資料庫寫入失敗,TableName = PO_I\" entry")
            if ok_msgs:
                self.violation(f"{kind} {name} in {dirname} reported as imported: {ok_msgs[-1]}")
            if not here:
                self.violation(f"{kind} {name}: gone from the incoming directory {dirname}")

    def check_transfers(self):
        codes = [r[0] for r in self.q("SELECT Code FROM xxCode WHERE upper(CodeType) = 'SHIPTERM' "
                                      "AND Dscp IN ('外送', '宅配')")]
        terms = ",".join(f"'{c}'" for c in codes)
        for day in self.crossed:
            want = sorted(tuple(r) for r in self.q(
                "SELECT 'PO:' || storeid, itemname, itemcode, price::numeric(15,4), "
                "sum(qty)::numeric(15,4), sum(amt)::numeric(15,4) FROM po_i "
                f"WHERE shipdate = '{day}' AND orderno IN (SELECT DISTINCT orderno FROM po_h "
                f"WHERE shipdate = '{day}' AND status <> '已取消' AND shipterm IN ({terms})) "
                "GROUP BY storeid, itemname, itemcode, kptype, itemtype, price, pricetype, pricecap "
                "HAVING sum(qty) <> 0"))
            got = sorted(tuple(r) for r in self.q(
                "SELECT Remark, ItemName, ItemCode, Price, Qty, Amt FROM ORDERSUM "
                f"WHERE OPDate = '{day}' AND StoreID = 'ZHQ' AND Remark LIKE 'PO:%'"))
            pieces = lambda rows: sum(float(r[4]) for r in rows)
            if got != want:
                self.violation(f"ORDERSUM of {day:%Y/%m/%d}: {len(got)} rows, {pieces(got):g} "
                               f"pieces; the orders give {len(want)} rows, {pieces(want):g} pieces")
            book = self.q(f"SELECT Status, SumRows FROM TovrakTransfer WHERE OPDate = '{day}'")
            if [tuple(r) for r in book] != [("done", str(len(got)))]:
                self.violation(f"TovrakTransfer of {day:%Y/%m/%d}: {book}, expected one row "
                               f"'done' with {len(got)} rows")
            # A service killed between the commit and its line leaves none:
            # the day's row above is the proof; two lines are two transfers.
            n = self.transfer_count(day)
            if n > 1:
                self.violation(f"the day {day:%Y/%m/%d} was transferred {n} times "
                               "(\"已將…轉入銷售檔\" lines of all services), expected once")

    def check_sessions(self):
        rows = self.q("SELECT pid, usename, application_name, datname, left(query, 80) "
                      "FROM pg_stat_activity WHERE state LIKE 'idle in transaction%' "
                      "AND application_name <> 'faultrun'", "postgres")
        for r in rows:
            self.violation(f"session left idle in a transaction: {r}")

    def check_health(self):
        up = self.cluster.psql("SELECT 1") is not None
        for dirname in ("north", "south"):
            states = {s.name: self.lease_states(s) for s in self.services if s.dirname == dirname}
            actives = [n for n, st in states.items() if st and "active" in st]
            if len(actives) != 1:
                self.violation(f"{dirname}: {len(actives)} services report holding the lease "
                               f"({states}), expected exactly one")
        for s in self.services:
            if not s.running():
                self.violation(f"{s.name} is not running after the schedule (exit code "
                               f"{s.proc.returncode})")
                continue
            deadline = time.monotonic() + 3 * CHECK_INTERVAL + 10
            while True:
                code, body = http(s.port, "/healthz")
                m = s.metrics() or {}
                good = (code == 200) == up and m.get("tovrak_database_up") == ("1" if up else "0") \
                    and m.get("tovrak_running") == "1"
                if good or time.monotonic() > deadline:
                    break
                time.sleep(1)
            if not good:
                self.violation(f"{s.name}: /healthz {code} {body.strip()[:80]!r}, "
                               f"tovrak_database_up {m.get('tovrak_database_up')}, tovrak_running "
                               f"{m.get('tovrak_running')}, while the database "
                               + ("answers" if up else "does not answer"))

    def teardown(self):
        for s in getattr(self, "services", []):
            if s.running():
                s.signal(signal.SIGCONT)
                s.signal(signal.SIGKILL)
                s.wait_exit(10)
        if hasattr(self, "cluster"):
            if self.keep:
                log(f"server kept on port {self.cluster.port}: scripts/pg-stop.sh {self.cluster.dir}")
            else:
                self.cluster.stop()
        for m in self.mounted:
            subprocess.run(["umount", "-l", m], capture_output=True)
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)
        else:
            log(f"kept: {self.root}")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    exe = os.path.join(ROOT, "build/app/headless/Tovrak")
    for i, a in enumerate(sys.argv):
        if a == "--exe":
            exe = sys.argv[i + 1]
            args.remove(exe)
    if len(args) != 2:
        sys.exit(__doc__)
    seed, minutes = int(args[0]), float(args[1])
    if not os.path.exists(exe):
        exe = os.path.join(ROOT, "build/app/Tovrak")
    run = Run(seed, minutes, exe, "--keep" in sys.argv)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda *_: sys.exit(3))
    log(f"fault-schedule run: seed {seed}, {minutes:g} minutes, {exe}")
    if os.getuid() != 0:
        log("note: not root: the file-system-full fault is skipped")
    try:
        try:
            run.setup()
        except (Setup, subprocess.SubprocessError, OSError) as e:
            log(f"the run could not be set up: {e}")
            return 2
        run.schedule()
        run.restore()
        run.settle()
        run.check()
    finally:
        run.teardown()
    print(f"\nseed {seed}: {len(run.faults)} faults and clock moves applied:")
    for f in run.faults:
        print("  " + f)
    kinds = {}
    for b in run.bad_files:
        kinds[b[2]] = kinds.get(b[2], 0) + 1
    print(f"orders {len(run.orders)}, daily files {len(run.dailies)}, bad files "
          f"{len(run.bad_files)} {kinds or ''}, days transferred {len(run.crossed)}")
    if run.violations:
        print(f"\n{len(run.violations)} violations (reproduce: scripts/fault-run.sh {seed} "
              f"{minutes:g}):")
        for v in run.violations:
            print("  " + v)
        return 1
    print(f"\nseed {seed}: every invariant held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
