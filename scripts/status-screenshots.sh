#!/usr/bin/env bash
# Screenshots of the status page as a browser shows it, into OUTDIR:
# status-page.png (1280 wide) and status-page-phone.png (390 wide). The
# headless program runs on the demo (a private PostgreSQL, a day of store
# files) with one more order that fails and the orders due at midnight, so
# that the board shows a failed and late stores; Debian's headless Chromium
# draws the page (CJK text in the fonts of fonts-noto-cjk).
#
# usage: status-screenshots.sh OUTDIR    (the program built in build/)
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
OUT="$(realpath -m "$1")"
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
CHROMIUM=/usr/bin/chromium
EXE="$ROOT/build/app/headless/Tovrak"
[ -x "$CHROMIUM" ] || { echo "$CHROMIUM is missing (apt-get install chromium)" >&2; exit 1; }
[ -x "$EXE" ] || { echo "$EXE is missing: build with scripts/build.sh" >&2; exit 1; }
fc-list :lang=zh-tw | grep -qi noto || echo "warning: no CJK font (fonts-noto-cjk)" >&2

WORK="$(mktemp -d)"
PID=""
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null && wait "$PID" 2>/dev/null || true
  [ -n "${TOVRAK_PG_DIR:-}" ] && bash "$ROOT/scripts/pg-stop.sh" "$TOVRAK_PG_DIR" >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/app" "$OUT"
cp "$EXE" "$WORK/app/Tovrak"
bash "$ROOT/scripts/demo-setup.sh" "$WORK/app" "$WORK/demo" >"$WORK/pg.env"
# shellcheck disable=SC1091
. "$WORK/pg.env"
# A store that sends nothing today: late once its orders are due.
printf '%s\n' "INSERT INTO Store (StoreID, StoreName, CompNo) VALUES ('030', '高雄門市', '');" |
  PGPASSWORD=6039 /usr/lib/postgresql/15/bin/psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 \
    -p "$TOVRAK_TEST_PGPORT" -U KBHX -d ZHQ >/dev/null
# An order whose file names a table that does not exist: a failed store.
printf '%s\r\n' "TABLECSV_NoSuchTable" "a,b" "1,2" >"$WORK/demo/StoreDD/PO$(date +%y%m%d)S020-9.txt"
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
# Orders due at midnight: a store with none today is late.
printf '%s\r\n' "OrderDueTime=00:00" "StatusPort=$PORT" >>"$WORK/app/Tovrak.INI"

(cd "$WORK/app" && exec ./Tovrak >"$WORK/out.log" 2>&1) &
PID=$!
URL="http://127.0.0.1:$PORT"
echo "status-screenshots.sh: the service starts in 30 seconds and imports the demo's files..."
for _ in $(seq 1 240); do
  status="$(curl -s "$URL/api/status" || true)"
  # Two passes ended: the demo's files handled (a failed one is tried again).
  if grep -qE '"passCount":([2-9]|[1-9][0-9])' <<<"$status"; then
    break
  fi
  sleep 0.5
done
grep -qE '"passCount":([2-9]|[1-9][0-9])' <<<"$status" || { echo "no pass ended: $status" >&2; cat "$WORK/out.log" >&2; exit 1; }

shot() {  # FILE WIDTH HEIGHT
  timeout 120 "$CHROMIUM" --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --user-data-dir="$WORK/chromium" --screenshot="$1" --window-size="$2,$3" "$URL/" \
    >>"$WORK/chromium.log" 2>&1 || { cat "$WORK/chromium.log" >&2; exit 1; }
}
shot "$OUT/status-page.png" 1280 1000
shot "$OUT/status-page-phone.png" 390 1800
echo "written: $OUT/status-page.png $OUT/status-page-phone.png"
