#!/bin/sh
# The installed service's program with its directories: the INI in
# /etc/tovrak, the logs in /var/lib/tovrak (a --config or --data given here
# wins), e.g. tovrak --board or tovrak --version.
set -- --config /etc/tovrak --data /var/lib/tovrak "$@"
if [ "$(id -u)" -eq 0 ]; then
  # As the service's user, so that no file of its directory becomes root's.
  exec runuser -u tovrak -- env XDG_CONFIG_HOME=/var/lib/tovrak/.config \
    /usr/lib/tovrak/Tovrak "$@"
fi
exec /usr/lib/tovrak/Tovrak "$@"
