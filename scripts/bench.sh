#!/usr/bin/env bash
# Builds and runs the benchmarks against a private PostgreSQL started here
# and stopped on any exit; prints one table. Not part of the test run.
#   scripts/bench.sh [rows] [memory-rows] [order-runs]   (defaults 20000, 1000000, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
ROWS="${1:-20000}"
MEMROWS="${2:-1000000}"
ORDERRUNS="${3:-3}"
# A build of its own, without tests and window, so that it never disturbs build/.
source scripts/launcher.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRAK_BENCH=ON \
  -DTOVRAK_TESTS=OFF -DTOVRAK_UI=OFF "${LAUNCHER[@]}" >/dev/null
# A build that fails says why.
cmake --build build-bench -j2 >build-bench/build.log 2>&1 || { tail -40 build-bench/build.log; exit 1; }
# A durable server, as at headquarters: every commit waits for the disk.
PGENV="$(TOVRAK_PG_DURABLE=1 bash scripts/pg-start.sh)"
eval "$PGENV"
trap 'bash scripts/pg-stop.sh "$TOVRAK_PG_DIR"' EXIT
export PSQL=/usr/lib/postgresql/15/bin/psql

server_setting() {
  "$PSQL" -X -A -t -h "$TOVRAK_PG_DIR" -p "$TOVRAK_TEST_PGPORT" -U postgres -d postgres -c "SHOW $1"
}
DURABLE="fsync $(server_setting fsync), synchronous_commit $(server_setting synchronous_commit)"
echo "Tovrak benchmarks, $(date '+%Y-%m-%d %H:%M'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), server: $DURABLE"
echo
echo "| Figure | Measured | Rate | Ratio |"
echo "|---|---|---|---|"
./build-bench/bench/se_load_bench "$ROWS"
./build-bench/bench/se_load_bench memory "$MEMROWS"
./build-bench/bench/orders_bench "$ORDERRUNS"
./build-bench/bench/big_order_bench
./build-bench/bench/pass_bench
./build-bench/bench/board_bench
./build-bench/bench/status_bench
# The service without a window (build-bench has no window: app/Tovrak is it):
# shut-down and take-over times; about two minutes of automatic starts.
python3 bench/service_bench.py ./build-bench/app/Tovrak
