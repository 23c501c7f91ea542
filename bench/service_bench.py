#!/usr/bin/env python3
"""Shut-down and take-over figures of the service without a window.

usage: service_bench.py TOVRAK_HEADLESS_EXE   (TOVRAK_TEST_PGPORT and PSQL set,
as scripts/bench.sh does)

Prints rows of the benchmark table:
- SIGTERM to exit while the service is idle between passes;
- SIGTERM to exit in the middle of a 200,000-row daily data import, and what
  the import left behind (rolled back, the file waiting);
- SIGKILL of the active service of two on one incoming directory to the
  standby's take-over line, and to its import of a file dropped at the kill;
- SIGSTOP of the active service (frozen: its session stays on the server) to
  the standby's take-over, with LeaseTimeout at its default (15 s).
Each run waits the 30 seconds of the automatic start.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

EXE = sys.argv[1]
PORT = os.environ["TOVRAK_TEST_PGPORT"]
PSQL = os.environ.get("PSQL", "psql")
INTERVAL = 5  # CheckInterval of every run: the default


def psql(sql, check=True):
    env = dict(os.environ, PGPASSWORD="6039")
    r = subprocess.run([PSQL, "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1",
                        "-p", PORT, "-U", "KBHX", "-d", "ZHQ", "-c", sql],
                       env=env, capture_output=True, text=True)
    if check and r.returncode != 0:
        sys.exit("psql: " + r.stderr)
    return r


class Service:
    """A copy of the program in a directory of its own, started in the background."""
    started = []

    def __init__(self, root, name, incoming):
        self.dir = os.path.join(root, name)
        os.makedirs(self.dir)
        self.exe = os.path.join(self.dir, name)
        shutil.copy(EXE, self.exe)
        ini = ("[Param]\r\nCheckInterval=%d\r\nDataSource=127.0.0.1\r\nDBPort=%s\r\n"
               "OrderDir=%s\r\nDBProvider=POSTGRES\r\nPOTime=\r\n" % (INTERVAL, PORT, incoming))
        with open(self.exe + ".INI", "wb") as f:
            f.write(ini.encode("cp950"))
        self.out = os.path.join(self.dir, "stdout.txt")
        self.proc = None

    def start(self):
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.dir, "config"))
        with open(self.out, "ab") as o, open(os.path.join(self.dir, "stderr.txt"), "ab") as e:
            self.proc = subprocess.Popen([self.exe], cwd=self.dir, stdout=o, stderr=e, env=env)
        Service.started.append(self)

    def output(self):
        with open(self.out, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_for(self, text, seconds=120):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if text in self.output():
                return time.monotonic()
            time.sleep(0.01)
        sys.exit("never printed %r:\n%s" % (text, self.output()))

    def signal_and_wait(self, sig):
        t0 = time.monotonic()
        self.proc.send_signal(sig)
        code = self.proc.wait(60)
        return time.monotonic() - t0, code


def se_file(incoming, store, day, rows):
    """A daily data file of `rows` OCHECK rows, CP950 with CR LF, appearing whole."""
    name = "SE%s_%s.txt" % (day.replace("/", ""), store)
    tmp = os.path.join(incoming, "." + name)
    with open(tmp, "wb") as f:
        f.write(b"TABLECSV_OCHECK\r\nstoreid,opdate,CheckNo,POSID,Amt,PayType\r\n")
        f.write(b"".join(b"'%s',#%s#,'N%d','POS01',%d,'CASH'\r\n" % (
            store.encode(), day.encode(), n, 100 + n % 900) for n in range(1, rows + 1)))
    os.rename(tmp, os.path.join(incoming, name))
    return name


def row(figure, measured, rate="", ratio=""):
    print("| %s | %s | %s | %s |" % (figure, measured, rate, ratio))


def main():
    root = tempfile.mkdtemp(prefix="tovrak-service-bench-")
    incoming = os.path.join(root, "StoreDD")
    os.makedirs(incoming)
    tag = "B%d" % (os.getpid() % 100000)
    day = "2093/%02d/%02d" % (1 + os.getpid() % 12, 1 + os.getpid() % 28)
    try:
        # Idle: started, a few empty passes, then SIGTERM.
        s = Service(root, "TovrakIdle", incoming)
        s.start()
        s.wait_for("  START  ")
        time.sleep(2 * INTERVAL + 0.5)
        took, code = s.signal_and_wait(signal.SIGTERM)
        row("Service without a window: SIGTERM to exit, idle between passes",
            "%.1f ms" % (took * 1000), "", "exit code %d" % code)

        # In the middle of a 200,000-row import: the old rows locked means it runs.
        store = tag + "T"
        where = " WHERE storeid = '%s' AND opdate = '%s'" % (store, day)
        psql("INSERT INTO OCHECK (storeid, opdate, CheckNo) VALUES ('%s', '%s', 'OLD1')"
             % (store, day))
        name = se_file(incoming, store, day, 200000)
        s = Service(root, "TovrakImport", incoming)
        s.start()
        while psql("SELECT 1 FROM OCHECK" + where + " FOR UPDATE NOWAIT", False).returncode == 0:
            if s.proc.poll() is not None:
                sys.exit("the service ended:\n" + s.output())
            time.sleep(0.005)
        took, code = s.signal_and_wait(signal.SIGTERM)
        rows = int(psql("SELECT count(*) FROM OCHECK" + where).stdout)
        left = os.path.exists(os.path.join(incoming, name))
        row("Service without a window: SIGTERM to exit during a 200000-row import",
            "%.1f ms" % (took * 1000), "",
            "exit code %d; %s" % (code, "rolled back, the file waits" if rows == 1 and left
                                  else "committed, the file moved" if rows == 200000 and not left
                                  else "MIXED: %d rows, file left %s" % (rows, left)))
        os.remove(os.path.join(incoming, name)) if left else None
        psql("DELETE FROM OCHECK" + where)

        # Two on one directory: SIGKILL of the active one.
        a = Service(root, "TovrakActiveA", incoming)
        b = Service(root, "TovrakActiveB", incoming)
        a.start()
        b.start()
        a.wait_for("  START  ")
        b.wait_for("  START  ")
        end = time.monotonic() + 30
        while "  待命  " not in a.output() + b.output() and time.monotonic() < end:
            time.sleep(0.05)
        active, standby = (b, a) if "  待命  " in a.output() else (a, b)
        time.sleep(1)
        se_file(incoming, tag + "K", day, 10)
        time.sleep(INTERVAL + 2)  # the active one imports it
        t0 = time.monotonic()
        active.proc.send_signal(signal.SIGKILL)
        active.proc.wait()
        name = se_file(incoming, tag + "N", day, 10)
        took = standby.wait_for("  接手  ", 4 * INTERVAL) - t0
        imported = standby.wait_for(name, 4 * INTERVAL) - t0
        row("Standby: SIGKILL of the active service to the standby's take-over (CheckInterval %d s)"
            % INTERVAL, "%.2f s" % took, "", "%.2f check intervals (goal <= 2)" % (took / INTERVAL))
        row("Standby: SIGKILL to a file dropped at that moment imported by the standby",
            "%.2f s" % imported, "", "%.2f check intervals, 3 s of it the size check"
            % (imported / INTERVAL))
        standby.signal_and_wait(signal.SIGTERM)

        # Two on one directory: SIGSTOP of the active one. Its session and
        # lock stay; only its silence tells the standby.
        c = Service(root, "TovrakFrozenC", incoming)
        d = Service(root, "TovrakFrozenD", incoming)
        c.start()
        d.start()
        c.wait_for("  START  ")
        d.wait_for("  START  ")
        end = time.monotonic() + 30
        while "  待命  " not in c.output() + d.output() and time.monotonic() < end:
            time.sleep(0.05)
        frozen, standby = (d, c) if "  待命  " in c.output() else (c, d)
        time.sleep(INTERVAL + 2)
        t0 = time.monotonic()
        frozen.proc.send_signal(signal.SIGSTOP)
        name = se_file(incoming, tag + "F", day, 10)
        took = standby.wait_for("無回應,結束其資料庫連線", 60) - t0
        imported = standby.wait_for(name, 60) - t0
        row("Standby: SIGSTOP of the active service to the standby's take-over (LeaseTimeout 15 s)",
            "%.2f s" % took, "",
            "the limit counts from the last sign of life, at most 1 s before the stop")
        row("Standby: SIGSTOP to a file dropped at that moment imported by the standby",
            "%.2f s" % imported, "", "")
        frozen.proc.send_signal(signal.SIGCONT)
        frozen.signal_and_wait(signal.SIGTERM)
        standby.signal_and_wait(signal.SIGTERM)
        psql("DELETE FROM OCHECK WHERE storeid IN ('%sK', '%sN', '%sF')" % (tag, tag, tag))
    finally:
        for s in Service.started:
            if s.proc.poll() is None:
                s.proc.kill()
                s.proc.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
