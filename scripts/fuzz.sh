#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (the data-line path of the
# table text format, the order file-name rules) and runs each for a bounded
# time (seconds, default 60). Not part of the normal test run; a crash it
# finds becomes a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-60}"
OUT=build-fuzz
# The project's build policy: warnings of our own code are errors.
FLAGS=(-std=c++20 -O1 -g -Wall -Wextra -Werror -fsanitize=fuzzer,address,undefined -Isrc)
mkdir -p "$OUT/corpus"
clang++ "${FLAGS[@]}" \
  tests/fuzz/table_text_fuzz.cpp src/format/table_text.cpp src/format/literal.cpp \
  src/base/cp950.cpp src/base/text.cpp -o "$OUT/table_text_fuzz"
printf "5,,#2024/01/05 10:00:00#,'A'" > "$OUT/corpus/seed1"
printf "'O''Brien',-3.5,NULL" > "$OUT/corpus/seed2"
clang++ "${FLAGS[@]}" \
  tests/fuzz/file_name_fuzz.cpp src/orders/order_file_name.cpp src/base/paths.cpp src/base/text.cpp \
  -o "$OUT/file_name_fuzz"
mkdir -p "$OUT/names"
printf "PO240131S012-2.txt" > "$OUT/names/seed1"
printf "PO0001234_012.txt" > "$OUT/names/seed2"
(cd "$OUT" && ./table_text_fuzz -max_total_time="$SECONDS_PER_TARGET" -max_len=256 corpus)
(cd "$OUT" && ./file_name_fuzz -max_total_time="$SECONDS_PER_TARGET" -max_len=64 names)
