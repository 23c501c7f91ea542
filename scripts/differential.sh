#!/usr/bin/env bash
# Longer runs of the differential test: for every seed, a generated day of
# store files (orders, pick-ups, daily data, with the hard cases mixed in)
# goes through a whole receive pass twice from the same starting state,
# once as built and once on the plain road (one statement per round trip,
# every look-up asked when it is needed), and everything the pass leaves
# is compared: the rows of every table it writes, the application log, the
# trace and error logs, and where every file ended. A difference is printed
# with its table and key and both values, and ends the run non-zero.
#
#   bash scripts/differential.sh [SEEDS] [LINES]
#
# SEEDS: a list such as "1-200" or "7,19,300-310" (default 1-100).
# LINES: data lines of the long order and daily files (default 5000).
# Builds the tests first; starts the private PostgreSQL unless
# TOVRAK_TEST_PGPORT names a running one, and stops it again at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
SEEDS="${1:-1-100}"
LINES="${2:-5000}"

bash scripts/build.sh >/dev/null
cmake --build build --target cycle_tests >/dev/null

if [[ -z "${TOVRAK_TEST_PGPORT:-}" ]]; then
  PGENV="$(bash scripts/pg-start.sh)"
  eval "$PGENV"
  trap 'bash scripts/pg-stop.sh "$TOVRAK_PG_DIR"' EXIT
fi

TOVRAK_DIFF_SEEDS="$SEEDS" TOVRAK_DIFF_LINES="$LINES" QT_QPA_PLATFORM=offscreen \
  build/tests/cycle/cycle_tests --gtest_filter='Seeds/DifferentialTest.*' --gtest_brief=1
