#!/usr/bin/env bash
# Checks that includes point down the layers only. Lowest first:
#
#   src/base -> src/db -> src/format -> src/loaders, src/orders
#   -> src/cycle, src/board -> src/service -> src/shell -> src/ui -> app
#
# A folder may include its own headers and those of the layers below it,
# except that src/db and src/format use only src/base, and the siblings
# (src/loaders and src/orders; src/cycle and src/board) never include each
# other. The service (src/service) runs without any window: nothing of
# src/shell or src/ui is below it. Generated headers
# ("base/version.h") belong to the folder their name starts with. tests/,
# bench/ and the fuzz targets may include anything and are not checked.
#
# Prints one line per fault (file:line: the include: where it points) and
# exits non-zero when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A RANK=([base]=0 [db]=1 [format]=2 [loaders]=3 [orders]=3 [cycle]=4 [board]=4 [service]=5
                 [shell]=6 [ui]=7 [app]=8)
# The folders each layer may include besides its own.
declare -A MAY_USE=(
  [base]=""
  [db]="base"
  [format]="base"
  [loaders]="base db format"
  [orders]="base db format"
  [cycle]="base db format loaders orders"
  [board]="base db format loaders orders"
  [service]="base db format loaders orders cycle board"
  [shell]="base db format loaders orders cycle board service"
  [ui]="base db format loaders orders cycle board service shell"
  [app]="base db format loaders orders cycle board service shell ui"
)

# `path` with "." and ".." taken out (text only).
normalize() {
  local -a out=()
  local part
  IFS=/ read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    case "$part" in
      "" | .) ;;
      ..) ((${#out[@]})) && unset 'out[${#out[@]}-1]' ;;
      *) out+=("$part") ;;
    esac
  done
  local IFS=/
  echo "${out[*]}"
}

# The layer a repository path lies in, or nothing.
layer_of() {
  case "$1" in
    app/*) echo app ;;
    src/*/*)
      local folder="${1#src/}"
      echo "${folder%%/*}"
      ;;
  esac
}

faults=0
declare -A unknown=()
while IFS= read -r hit; do
  file="${hit%%:*}"
  rest="${hit#*:}"
  line="${rest%%:*}"
  text="${rest#*:}"
  from="$(layer_of "$file")"
  [ -n "$from" ] || continue
  if [ -z "${RANK[$from]+x}" ]; then
    if [ -z "${unknown[$from]+x}" ]; then
      unknown[$from]=1
      echo "src/$from: a folder outside the layer list (add it to scripts/check-layers.sh)"
      faults=$((faults + 1))
    fi
    continue
  fi
  [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^\"\>]+)[\"\>] ]] || continue
  inc="${BASH_REMATCH[1]}"
  # As the compiler looks: beside the including file first, then under src/.
  if [[ "$text" == *\"* ]] && [ -e "$(dirname "$file")/$inc" ]; then
    target="$(normalize "$(dirname "$file")/$inc")"
  else
    target="src/$(normalize "${inc#gen/}")"
  fi
  to="$(layer_of "$target")"
  [ -n "$to" ] && [ -n "${RANK[$to]+x}" ] || continue
  [ "$to" = "$from" ] && continue
  [[ " ${MAY_USE[$from]} " == *" $to "* ]] && continue
  if ((RANK[$to] > RANK[$from])); then
    why="$from points up to $to"
  elif ((RANK[$to] == RANK[$from])); then
    why="$from points across to its sibling $to"
  else
    why="$from may use only: ${MAY_USE[$from]}"
  fi
  echo "$file:$line: #include \"$inc\": $why"
  faults=$((faults + 1))
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' src app \
           --include='*.h' --include='*.cpp' --include='*.in' | sort -t: -k1,1 -k2,2n)

if ((faults)); then
  echo "check-layers: $faults fault(s)" >&2
  exit 1
fi
