#!/bin/sh
# The installed service's program with its directories: the INI in
# /etc/tovrak, the logs in /var/lib/tovrak (a --config or --data given here
# wins), e.g. tovrak --board or tovrak --version.
exec /usr/lib/tovrak/Tovrak --config /etc/tovrak --data /var/lib/tovrak "$@"
