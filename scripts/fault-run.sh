#!/usr/bin/env bash
# The fault-schedule run (scripts/fault_run.py): three services, a private
# PostgreSQL, store files over several days and a seeded schedule of faults,
# then the invariants. As root it runs in a mount namespace of its own, so
# that the small file systems it fills up are seen by its services only.
#
# usage: fault-run.sh SEED MINUTES [--exe PATH] [--keep]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$#" -lt 2 ]; then
  echo "usage: fault-run.sh SEED MINUTES [--exe PATH] [--keep]" >&2
  exit 2
fi
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  exec unshare --mount --propagation private python3 "$ROOT/scripts/fault_run.py" "$@"
fi
exec python3 "$ROOT/scripts/fault_run.py" "$@"
