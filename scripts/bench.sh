#!/usr/bin/env bash
# Builds and runs the benchmarks against a private PostgreSQL started here
# and stopped on any exit; prints a table. Not part of the test run.
#   scripts/bench.sh [rows] [memory-rows]      (defaults 20000 and 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
ROWS="${1:-20000}"
MEMROWS="${2:-1000000}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRAK_BENCH=ON >/dev/null
cmake --build build --target se_load_bench -j2 >/dev/null
PGENV="$(bash scripts/pg-start.sh)"
eval "$PGENV"
trap 'bash scripts/pg-stop.sh "$TOVRAK_PG_DIR"' EXIT
export PSQL=/usr/lib/postgresql/15/bin/psql
./build/bench/se_load_bench "$ROWS"
echo
./build/bench/se_load_bench memory "$MEMROWS"
