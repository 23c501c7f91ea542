# Sourced by the build scripts: ccache, when installed, keeps compiled
# objects across builds and clones (paths taken relative to the tree, so a
# fresh clone finds them too). Sets LAUNCHER to the CMake options to pass.
LAUNCHER=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD"
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
