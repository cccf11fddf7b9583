#!/bin/sh
# The service as systemd rates its exposure (systemd-analyze security, offline, on the unit file as
# it is installed): at most MAX, in tenths (30: 3.0). Without systemd-analyze, skipped (77).
#
#   service_security.test.sh UNIT MAX
set -u
unit=$1 max=$2
if ! command -v systemd-analyze >/dev/null; then
  echo "service_security.test: no systemd-analyze (Debian's systemd); skipped"
  exit 77
fi
log=$(mktemp /tmp/tolvex-service-security.XXXXXX)
trap 'rm -f "$log"' EXIT
systemd-analyze security --offline=yes --threshold="$max" --no-pager "$unit" >"$log" 2>&1
status=$?
# "→ Overall exposure level for tolvex-prometheus.service: 1.0 OK 🙂"
overall=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' "$log")
if [ -z "$overall" ]; then
  cat "$log"
  echo "FAIL: systemd-analyze security gave no overall exposure (status $status)"
  exit 1
fi
# What is still exposed, for the log.
grep '✗' "$log" | sed 's/^/  /'
if [ $status != 0 ]; then
  echo "FAIL: $(basename "$unit") is rated $overall, above $(awk "BEGIN { printf \"%.1f\", $max / 10 }")"
  exit 1
fi
echo "ok: $(basename "$unit") is rated $overall"
