#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tovrak from build/app.
# Without a database of its own configured (no build/app/Tovrak.INI, or the
# demo's), it first sets up the demo: a private PostgreSQL with demo data
# and an incoming directory full of store files (scripts/demo-setup.sh),
# which it stops again when the program ends.
#
#   scripts/run.sh              the window (offscreen where there is no display)
#   scripts/run.sh --headless   the service without a window, build/app/headless/Tovrak:
#                               its activity log on standard output; Ctrl+C ends it
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
HEADLESS=0
case "${1:-}" in
  "") ;;
  --headless) HEADLESS=1 ;;
  *) echo "usage: $0 [--headless]" >&2; exit 2 ;;
esac
echo "run.sh: checking the build's dependencies..."
bash scripts/install-deps.sh
# The build's own progress ([done/total] per step) shows that it moves on:
# a first build takes minutes.
echo "run.sh: building into build/ (a first build takes several minutes)..."
bash scripts/build.sh
echo "run.sh: build done."

APPDIR="$ROOT/build/app"
[ "$HEADLESS" = 1 ] && APPDIR="$ROOT/build/app/headless"
INI="$APPDIR/Tovrak.INI"
if [ ! -f "$INI" ] || head -c 200 "$INI" | grep -q "Tovrak demo"; then
  echo "No database configured: starting the demo (private PostgreSQL, files in $ROOT/demo/StoreDD)."
  ENVFILE="$(mktemp)"
  bash scripts/demo-setup.sh "$APPDIR" "$ROOT/demo" >"$ENVFILE"
  # shellcheck disable=SC1090
  . "$ENVFILE"
  trap 'bash "$ROOT/scripts/pg-stop.sh" "$TOVRAK_PG_DIR" >/dev/null 2>&1 || true; rm -f "$ENVFILE"' EXIT
  if [ "$HEADLESS" = 1 ]; then
    echo "The service starts by itself in 30 seconds and imports the files; each outcome is printed here."
  else
    echo "The service starts by itself 30 seconds after the window opens and imports the files."
  fi
fi

if [ "$HEADLESS" = 1 ]; then
  # Not exec: the demo's server is stopped when the service ends (Ctrl+C).
  "$APPDIR/Tovrak" || true
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "No display: the window runs under the offscreen platform; its activity log is printed here."
fi
"$APPDIR/Tovrak"
