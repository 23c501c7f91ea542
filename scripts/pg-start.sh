#!/usr/bin/env bash
# Starts a private PostgreSQL 15 cluster for the tests and the demo: a new
# temporary directory, a free loopback port, the login of the service (DBUser /
# DBPassword, defaults KBHX / 6039) and the database ZHQ with schema/ loaded,
# plus two empty store databases of the demo stores.
#
# Prints shell assignments to stdout (eval them, or source the env file):
#   TOVRAK_PG_DIR       the cluster's directory (give it to pg-stop.sh)
#   TOVRAK_TEST_PGPORT  the port on 127.0.0.1
#   ODBCSYSINI/ODBCINI  a private ODBC driver list without CommLog, so that
#                       psqlODBC writes no log files into /tmp
# Run as root, the server runs as the user "postgres".
#
# The tests' server skips flushing to disk (fsync=off): nothing in a test
# outlives it. TOVRAK_PG_DURABLE=1 keeps PostgreSQL's durable defaults
# (fsync, synchronous_commit), as a headquarters server runs: the benchmarks
# measure on that.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PGBIN=/usr/lib/postgresql/15/bin
DBUSER="${TOVRAK_DBUSER:-KBHX}"
DBPASSWORD="${TOVRAK_DBPASSWORD:-6039}"

DIR="$(mktemp -d /tmp/tovrak-pg.XXXXXX)"
cd "$DIR"  # a directory the server's user can enter
chmod 755 "$DIR"
RUNAS=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$DIR"
  RUNAS=(runuser -u postgres --)
fi
as_server() { "${RUNAS[@]}" "$@"; }

as_server "$PGBIN/initdb" -D "$DIR/data" -U postgres --encoding=UTF8 --locale=C.UTF-8 \
  --auth-local=trust --auth-host=scram-sha-256 >"$DIR/initdb.log" 2>&1 ||
  { cat "$DIR/initdb.log" >&2; exit 1; }

# A port nobody listens on; PostgreSQL itself is the final judge, so a
# start that loses a race for the port is tried again on another one.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
DURABILITY="-c fsync=off"
if [ "${TOVRAK_PG_DURABLE:-0}" = 1 ]; then DURABILITY=""; fi
started=""
for _ in 1 2 3 4 5 6 7 8; do
  PORT=$((20000 + RANDOM % 20000))
  port_free "$PORT" || continue
  if as_server "$PGBIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w -t 60 \
      -o "-p $PORT -k $DIR -c listen_addresses=127.0.0.1 $DURABILITY" start >/dev/null; then
    started=1
    break
  fi
done
if [ -z "$started" ]; then
  echo "pg-start: the server did not start; see $DIR/server.log" >&2
  cat "$DIR/server.log" >&2 || true
  exit 1
fi

PSQL=/usr/lib/postgresql/15/bin/psql
psql_as() { as_server "$PSQL" -X -q -v ON_ERROR_STOP=1 -h "$DIR" -p "$PORT" "$@"; }

# The connection strings pass "ZHQ" and the login as written, and libpq does
# not fold them: the names are created quoted, in that exact case.
pw_sql="${DBPASSWORD//\'/\'\'}"
psql_as -U postgres -d postgres >/dev/null <<SQL
CREATE ROLE "$DBUSER" LOGIN CREATEDB PASSWORD '$pw_sql';
CREATE DATABASE "ZHQ" OWNER "$DBUSER" ENCODING 'UTF8';
CREATE DATABASE "ZS001" OWNER "$DBUSER" ENCODING 'UTF8';
CREATE DATABASE "ZS012" OWNER "$DBUSER" ENCODING 'UTF8';
SQL
# Fed through stdin: the server's user may not be able to read the checkout.
psql_as -U "$DBUSER" -d ZHQ <"$ROOT/schema/postgres/schema.sql" >/dev/null
psql_as -U "$DBUSER" -d ZHQ <"$ROOT/schema/postgres/demo.sql" >/dev/null

# Private ODBC driver list: the system's, with CommLog and Debug off.
mkdir -p "$DIR/odbc"
sed -e 's/^CommLog=.*/CommLog=0/' -e 's/^Debug=.*/Debug=0/' /etc/odbcinst.ini >"$DIR/odbc/odbcinst.ini"
: >"$DIR/odbc/odbc.ini"
chmod -R a+rX "$DIR/odbc"

cat >"$DIR/env" <<ENV
export TOVRAK_PG_DIR='$DIR'
export TOVRAK_TEST_PGPORT='$PORT'
export ODBCSYSINI='$DIR/odbc'
export ODBCINI='$DIR/odbc/odbc.ini'
ENV
cat "$DIR/env"
