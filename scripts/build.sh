#!/usr/bin/env bash
# Configures and builds Tovrak into build/ (Ninja, C++20).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/launcher.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRAK_WERROR=ON "${LAUNCHER[@]}" >/dev/null
cmake --build build
