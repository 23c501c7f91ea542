#!/usr/bin/env bash
# Builds the Debian package of the headless service:
#   build-package/tovrak_<version>_amd64.deb
# the version from CMakeLists.txt's project(). The tree is copied into
# build-package/ with packaging/debian and the units, and built there with
# debhelper (dpkg-buildpackage), ccache when present.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(Tovrak VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
out=build-package
src="$out/tovrak-$version"

mkdir -p "$out"
rm -rf "$src" "$out"/tovrak_*
mkdir -p "$src"
tar -cf - CMakeLists.txt README.md app src schema | tar -xf - -C "$src"
cp -r packaging/debian "$src/debian"
cp packaging/tovrak.service "$src/debian/tovrak.service"
cp packaging/tovrak@.service "$src/debian/tovrak@.service"
cat >"$src/debian/changelog" <<CHANGES
tovrak ($version) unstable; urgency=medium

  * Built from the source tree by scripts/package.sh.

 -- Tovrak developers <tovrak@example.com>  $(date -R)
CHANGES

# debhelper gives the build a home of its own: ccache keeps its usual cache.
export CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir 2>/dev/null || echo "$HOME/.cache/ccache")}"
export CCACHE_BASEDIR="$PWD/$src"
(cd "$src" && dpkg-buildpackage -b -us -uc -j2 >../build.log 2>&1) ||
  { tail -40 "$out/build.log"; exit 1; }
ls "$out"/tovrak_"$version"_amd64.deb
