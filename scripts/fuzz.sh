#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (the data-line path of the
# table text format, the order file-name rules; CMake option TOVRAK_FUZZ)
# and runs each for a bounded time (seconds, default 60). Not part of the
# normal test run; a crash it finds becomes a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-60}"
OUT=build-fuzz
# The project's build policy: warnings of our own code are errors.
cmake -S . -B "$OUT" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOVRAK_FUZZ=ON -DTOVRAK_UI=OFF -DTOVRAK_TESTS=OFF -DTOVRAK_WERROR=ON >/dev/null
cmake --build "$OUT" --target table_text_fuzz file_name_fuzz
mkdir -p "$OUT/corpus"
printf "5,,#2024/01/05 10:00:00#,'A'" > "$OUT/corpus/seed1"
printf "'O''Brien',-3.5,NULL" > "$OUT/corpus/seed2"
mkdir -p "$OUT/names"
printf "PO240131S012-2.txt" > "$OUT/names/seed1"
printf "PO0001234_012.txt" > "$OUT/names/seed2"
(cd "$OUT" && tests/fuzz/table_text_fuzz -max_total_time="$SECONDS_PER_TARGET" -max_len=256 corpus)
(cd "$OUT" && tests/fuzz/file_name_fuzz -max_total_time="$SECONDS_PER_TARGET" -max_len=64 names)
