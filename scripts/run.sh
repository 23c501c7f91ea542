#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tovrak from build/app.
# Without a database of its own configured (no build/app/Tovrak.INI, or the
# demo's), it first sets up the demo: a private PostgreSQL with demo data
# and an incoming directory full of store files (scripts/demo-setup.sh),
# which it stops again when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
bash scripts/install-deps.sh
bash scripts/build.sh >/dev/null

APPDIR="$ROOT/build/app"
INI="$APPDIR/Tovrak.INI"
if [ ! -f "$INI" ] || head -c 200 "$INI" | grep -q "Tovrak demo"; then
  echo "No database configured: starting the demo (private PostgreSQL, files in $ROOT/demo/StoreDD)."
  ENVFILE="$(mktemp)"
  bash scripts/demo-setup.sh "$APPDIR" "$ROOT/demo" >"$ENVFILE"
  # shellcheck disable=SC1090
  . "$ENVFILE"
  trap 'bash "$ROOT/scripts/pg-stop.sh" "$TOVRAK_PG_DIR" >/dev/null 2>&1 || true; rm -f "$ENVFILE"' EXIT
  echo "The service starts by itself 30 seconds after the window opens and imports the files."
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "No display: the window runs under the offscreen platform; its activity log is printed here."
fi
"$APPDIR/Tovrak"
