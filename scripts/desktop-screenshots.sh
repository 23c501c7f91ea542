#!/usr/bin/env bash
# Screenshots of the real window under Xvfb with openbox and a tray host
# (packages xvfb, openbox, trayer, xdotool, imagemagick): a demo day of 40
# stores with failures and late stores. HIDE=Y: the tray (the window stays
# hidden behind its icon); HIDE=N: the window, board and activity tabs.
# Needs a built tree (scripts/build.sh). usage: desktop-screenshots.sh OUTDIR
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
S=/tmp/tovrak-desktop-shots; OUT=$(realpath -m "${1:-$S/shots}")
rm -rf $S; mkdir -p $S/app $OUT
cp "$ROOT/build/app/Tovrak" $S/app/
cd "$ROOT"
bash scripts/demo-setup.sh $S/app $S/demo > $S/pgenv
source $S/pgenv
PSQL=/usr/lib/postgresql/15/bin/psql
python3 - > $S/stores.sql <<'EOF'
names = ["板橋","桃園","中壢","新莊","三重","永和","士林","內湖","基隆","宜蘭","苗栗","彰化","嘉義","台南","高雄","屏東","花蓮","台東","南投","雲林","斗六","鳳山","岡山","左營","楠梓","北投","天母","信義","大安","松山","南港","汐止","淡水","土城","樹林","鶯歌","竹北"]
rows = []
for i, n in enumerate(names):
    sid = "%03d" % (30 + i)
    comp = "ZS%s" % sid if i < 3 else ""   # three stores whose database is missing
    rows.append("('%s', '%s門市', '%s', '', '', now())" % (sid, n, comp))
print("INSERT INTO Store (StoreID, StoreName, CompNo, Addr, TEL, FileDate) VALUES\n" + ",\n".join(rows) + ";")
print("INSERT INTO StoreDueTime VALUES ('012', '23:59');")
EOF
PGPASSWORD=6039 $PSQL -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$TOVRAK_TEST_PGPORT" -U KBHX -d ZHQ -f $S/stores.sql
# Orders of two stores whose database is missing, and a broken order file: failures.
day=$(date +%y%m%d)
po=$(ls $S/demo/StoreDD/PO*S012-1.txt)
for st in 030 031 044; do
  printf 'TABLECSV_NoSuchTable\r\na,b\r\n1,2\r\n' > $S/demo/StoreDD/PO${day}S${st}-1.txt
done
INI=$S/app/Tovrak.INI
sed -i -e '/^HideForm=/d' -e '/^OrderDueTime=/d' -e 's/^CheckInterval=.*/CheckInterval=10\r/' $INI
printf 'HideForm=%s\r\nOrderDueTime=00:01\r\n' "${HIDE:-Y}" >> $INI

export DISPLAY=:77
Xvfb :77 -screen 0 1600x1000x24 >/dev/null 2>&1 & XPID=$!
sleep 1
openbox >/dev/null 2>&1 & OPID=$!
trayer --edge top --align right --widthtype request --height 32 --transparent false --tint 0x404040 >/dev/null 2>&1 & TPID=$!
sleep 2
cd $S/app
unset QT_QPA_PLATFORM
./Tovrak > $S/out.log 2>&1 & APID=$!
sleep 8
import -window root $OUT/desktop-before-start.png
sleep 75
import -window root $OUT/desktop-after-pass.png
W=$(xdotool search --name "fmTovrak" | head -1)
xdotool windowactivate $W || true; sleep 1; xdotool windowfocus $W || true
sleep 1
xdotool windowsize $W 1600 940; xdotool windowmove $W 0 32
sleep 2
for i in 1 2 3; do xdotool key --window $W ctrl+Tab; sleep 0.3; done
sleep 2
import -window root $OUT/board-40-stores.png
xdotool key --window $W ctrl+Tab; sleep 1
import -window root $OUT/activity-with-failures.png
kill $APID 2>/dev/null || true; sleep 2
kill $TPID $OPID $XPID 2>/dev/null || true
bash "$ROOT/scripts/pg-stop.sh" "$TOVRAK_PG_DIR" >/dev/null 2>&1 || true
echo "wrote $OUT"
