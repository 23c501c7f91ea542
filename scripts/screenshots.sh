#!/usr/bin/env bash
# Renders PNG screenshots of the window's four tabs (and the running look),
# both keypads, the date picker and the message window into the folder
# given as argument, without a desktop (Qt's offscreen platform, CJK fonts
# from fonts-noto-cjk).
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 <folder>" >&2
  exit 2
fi
out="$(realpath -m "$1")"
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen build/app/TovrakScreens "$out"
