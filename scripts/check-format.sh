#!/usr/bin/env bash
# Checks that every tracked *.cpp and *.h file is formatted as .clang-format
# says (clang-format 14, Debian's). Lists the files that differ and exits
# non-zero when there is any; changes nothing. To fix a file:
# clang-format-14 -i <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

FORMAT="${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}"
if [ -z "$FORMAT" ]; then
  echo "check-format: clang-format not found (bash scripts/install-deps.sh installs it)" >&2
  exit 2
fi

differ=()
while IFS= read -r -d '' f; do
  if ! "$FORMAT" --dry-run --Werror "$f" >/dev/null 2>&1; then differ+=("$f"); fi
done < <(git ls-files -z -- '*.cpp' '*.h')

if ((${#differ[@]})); then
  echo "check-format: ${#differ[@]} file(s) differ from .clang-format:"
  printf '  %s\n' "${differ[@]}"
  exit 1
fi
