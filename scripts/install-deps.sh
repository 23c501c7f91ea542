#!/usr/bin/env bash
# Installs every Debian package Tovrak needs to build, test and run.
# Idempotent: when everything is present it prints nothing and exits 0.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config g++ ccache clang clang-format
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libsystemd-dev
  libpq-dev postgresql-15 postgresql-client-15
  unixodbc unixodbc-dev odbc-postgresql tdsodbc
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk xvfb xauth x11-apps imagemagick
  locales python3 python3-sqlglot
  libcpp-httplib-dev chromium prometheus
  debhelper dpkg-dev lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
