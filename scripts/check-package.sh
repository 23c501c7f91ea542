#!/usr/bin/env bash
# Builds the Debian package and checks it on this machine: lintian, its
# contents, install (user, modes, the program runs in its directories), the
# units (systemd-analyze verify and security), remove and purge. Needs root
# and a machine without tovrak installed and without a user tovrak; purges
# the package on any exit, so the machine is left as it was.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "check-package: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root (it installs the package)"
dpkg-query -W -f='${Status}' tovrak 2>/dev/null | grep -q "installed" &&
  fail "tovrak is already installed here"
getent passwd tovrak >/dev/null && fail "a user tovrak already exists here"

bash scripts/package.sh >/dev/null
deb=$(ls build-package/tovrak_*_amd64.deb)
echo "check-package: $deb"

# lintian: errors fail, warnings are listed.
lintian --fail-on error "$deb"

# The contents: paths, the conffile, the units.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/lib/tovrak/Tovrak ./usr/bin/tovrak ./etc/tovrak/Tovrak.INI \
  ./lib/systemd/system/tovrak.service ./lib/systemd/system/tovrak@.service \
  ./usr/share/doc/tovrak/README.md ./usr/share/doc/tovrak/schema/postgres/ \
  ./usr/share/doc/tovrak/schema/sqlserver/ ./usr/share/man/man1/tovrak.1.gz; do
  grep -qxF "$path" <<<"$contents" || fail "$path missing from the package"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/^project(Tovrak VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
  fail "the package's version is not the project's"
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles)" = /etc/tovrak/Tovrak.INI ] ||
  fail "/etc/tovrak/Tovrak.INI is not the only conffile"
grep -q $'\r$' <(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./etc/tovrak/Tovrak.INI) ||
  fail "the sample INI lacks CR LF line ends"

cleanup() {
  apt-get purge -y -qq tovrak >/dev/null 2>&1 || true
}
trap cleanup EXIT
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null

owner_mode() { stat -c '%U:%G %a' "$1"; }
getent passwd tovrak >/dev/null || fail "no user tovrak after install"
[ "$(owner_mode /etc/tovrak/Tovrak.INI)" = "root:tovrak 640" ] ||
  fail "/etc/tovrak/Tovrak.INI is $(owner_mode /etc/tovrak/Tovrak.INI)"
[ "$(owner_mode /var/lib/tovrak)" = "tovrak:tovrak 750" ] ||
  fail "/var/lib/tovrak is $(owner_mode /var/lib/tovrak)"
tovrak --version | grep -q "V\.1\." || fail "tovrak --version does not answer"
tovrak --board 2000/01/01 >/dev/null 2>&1 || [ $? -eq 3 ] || fail "tovrak --board did not try the database"
[ -z "$(find /var/lib/tovrak -user root)" ] || fail "tovrak as root left files of root's"

# A start as the service's user, with the unit's umask: the LOG folder lands
# in /var/lib/tovrak, the INI (read only to it) stays as it was; SIGTERM ends it.
ini_before=$(md5sum </etc/tovrak/Tovrak.INI)
rc=0
(umask 0027 && runuser -u tovrak -- env XDG_CONFIG_HOME=/var/lib/tovrak/.config \
  timeout -s TERM 3 /usr/lib/tovrak/Tovrak --config /etc/tovrak --data /var/lib/tovrak \
  >/dev/null 2>&1) || rc=$?
[ "$rc" -eq 124 ] || fail "the service ended by itself ($rc) instead of running"
[ "$(owner_mode /var/lib/tovrak/LOG)" = "tovrak:tovrak 750" ] ||
  fail "/var/lib/tovrak/LOG is $(owner_mode /var/lib/tovrak/LOG 2>&1)"
[ "$(md5sum </etc/tovrak/Tovrak.INI)" = "$ini_before" ] || fail "the service wrote its INI"
[ ! -e /usr/lib/tovrak/LOG ] || fail "a LOG folder beside the executable"

# The units as installed: verified, and hardened to an exposure of 3.0 at most.
for unit in tovrak.service tovrak@.service; do
  systemd-analyze verify "/lib/systemd/system/$unit"
  score=$(systemd-analyze security --offline=true "/lib/systemd/system/$unit" |
    sed -n 's/^→ Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
  echo "check-package: $unit exposure $score"
  awk -v s="$score" 'BEGIN { exit !(s != "" && s <= 3.0) }' || fail "$unit exposure $score > 3.0"
done

# Remove keeps the settings, the logs and the user; purge takes them all.
apt-get remove -y -qq tovrak >/dev/null
[ -f /etc/tovrak/Tovrak.INI ] || fail "remove took the INI"
[ -d /var/lib/tovrak/LOG ] || fail "remove took the data directory"
[ ! -e /usr/lib/tovrak/Tovrak ] || fail "remove left the program"
apt-get purge -y -qq tovrak >/dev/null
for path in /etc/tovrak /var/lib/tovrak; do
  [ ! -e "$path" ] || fail "purge left $path"
done
! getent passwd tovrak >/dev/null || fail "purge left the user tovrak"
! getent group tovrak >/dev/null || fail "purge left the group tovrak"
echo "check-package: OK"
