#!/usr/bin/env bash
# Stops the private cluster started by pg-start.sh and removes its directory.
# Argument: the cluster's directory (TOVRAK_PG_DIR when not given).
set -euo pipefail
DIR="${1:-${TOVRAK_PG_DIR:-}}"
case "$DIR" in
  /tmp/tovrak-pg.*) ;;
  *) echo "pg-stop: not a cluster of pg-start.sh: '$DIR'" >&2; exit 1 ;;
esac
cd /tmp
RUNAS=()
if [ "$(id -u)" -eq 0 ]; then RUNAS=(runuser -u postgres --); fi
if [ -f "$DIR/data/postmaster.pid" ]; then
  "${RUNAS[@]}" /usr/lib/postgresql/15/bin/pg_ctl -D "$DIR/data" -m fast -w stop >/dev/null || true
fi
rm -rf "$DIR"
