#!/usr/bin/env bash
# Prepares the demo beside the built program: a private PostgreSQL with the
# headquarters schema, demo data and yesterday's delivered orders, a demo
# incoming directory filled with a day of store files, an FTP root, and a
# Tovrak.INI that points at all of them. Prints the cluster's environment
# (TOVRAK_PG_DIR ...) for pg-stop.sh.
#
# usage: demo-setup.sh APPDIR DEMODIR
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
APPDIR="$1"
DEMODIR="$2"

ENVFILE="$(mktemp)"
bash "$ROOT/scripts/pg-start.sh" >"$ENVFILE"
# shellcheck disable=SC1090
. "$ENVFILE"
PSQL=/usr/lib/postgresql/15/bin/psql
python3 "$ROOT/scripts/demo_files.py" --sql |
  PGPASSWORD=6039 "$PSQL" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$TOVRAK_TEST_PGPORT" -U KBHX -d ZHQ >/dev/null

rm -rf "$DEMODIR"
mkdir -p "$DEMODIR/StoreDD" "$DEMODIR/FTPDir"
python3 "$ROOT/scripts/demo_files.py" "$DEMODIR/StoreDD" >/dev/null

# The daily transfer of yesterday's orders two minutes from now, so that the
# demo shows it too.
POTIME="$(date -d '+2 minutes' +%H:%M)"
INI="$APPDIR/Tovrak.INI"
printf '%s\r\n' "; Tovrak demo: written by scripts/demo-setup.sh, rewritten at every demo run" \
  "[Param]" "CheckInterval=5" "DataSource=127.0.0.1" "DBPort=$TOVRAK_TEST_PGPORT" \
  "OrderDir=$DEMODIR/StoreDD" "DBProvider=POSTGRES" "FTPRoot=$DEMODIR/FTPDir" \
  "POTime=$POTIME" >"$INI"
cat "$ENVFILE"
rm -f "$ENVFILE"
