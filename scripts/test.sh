#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero on
# any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The tree's layout as .clang-format says.
bash scripts/check-format.sh
# Includes point down the layers only (also a test of its own in ctest).
bash scripts/check-layers.sh

bash scripts/build.sh
source scripts/launcher.sh

# The core must build without Qt: a second build with the window turned off.
cmake -S . -B build-core -G Ninja -DTOVRAK_UI=OFF -DTOVRAK_TESTS=OFF -DTOVRAK_WERROR=ON "${LAUNCHER[@]}" >/dev/null
cmake --build build-core >/dev/null

# A user's plain Release build (-O3, warnings not errors) must build too.
echo "Release build of the core (build-release)"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVRAK_UI=OFF \
  -DTOVRAK_TESTS=OFF "${LAUNCHER[@]}" >/dev/null
cmake --build build-release >build-release/build.log 2>&1 || { tail -40 build-release/build.log; exit 1; }

# Every benchmark builds (they are run by scripts/bench.sh, not here), so
# that none rots unseen.
echo "Build of the benchmarks (build-bench)"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRAK_BENCH=ON \
  -DTOVRAK_TESTS=OFF -DTOVRAK_UI=OFF -DTOVRAK_WERROR=ON "${LAUNCHER[@]}" >/dev/null
cmake --build build-bench >build-bench/build.log 2>&1 || { tail -40 build-bench/build.log; exit 1; }

# The database tests run against a private PostgreSQL started here and
# stopped on any exit; they fail, never skip, without it.
PGENV="$(bash scripts/pg-start.sh)"
eval "$PGENV"
trap 'bash scripts/pg-stop.sh "$TOVRAK_PG_DIR"' EXIT

(cd build && ctest --output-on-failure -j2 --timeout 600)

# The Debian package: built, checked with lintian, installed, its units
# verified, removed and purged (root only: it installs on this machine).
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/check-package.sh
else
  echo "check-package skipped: it needs root"
fi
