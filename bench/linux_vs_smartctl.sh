#!/usr/bin/env bash
# Times `tolvex --all` against smartctl's identity report (`smartctl -i`) of the same drives,
# inside one qemu-drives guest, and prints the ratio.
#
#   bench/linux_vs_smartctl.sh TOLVEX [RUNS]
#
#   TOLVEX  the terminal program, e.g. build/ci/frontends/terminal/tolvex
#   RUNS    how many times each side runs (default 20); the guest clock counts hundredths of a
#           second, so many runs make the averages exact enough
#
# Needs root (qemu-drives installs QEMU on first use) and Debian's smartmontools on this machine:
# /usr/sbin/smartctl is copied into the guest.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 TOLVEX [RUNS]" >&2; exit 2; }
tolvex=$(readlink -f "$1")
runs=${2:-20}
smartctl=/usr/sbin/smartctl
here=$(cd "$(dirname "$0")" && pwd)
qemu_drives=${QEMU_DRIVES_SCRIPT:-$(cd "$here/../.." && pwd)/shared/qemu-drives}
[ -x "$tolvex" ] || { echo "no program at $1" >&2; exit 2; }
[ -x "$smartctl" ] || { echo "smartctl is missing: apt-get install smartmontools" >&2; exit 2; }

# The guest's busybox has few applets linked; the rest are reached through busybox itself.
read -r -d '' guest <<GUEST || true
TOLVEX=$tolvex SMARTCTL=$smartctl RUNS=$runs
drives=\$(ls /sys/block | busybox grep -E '^(sd[a-z]+|nvme[0-9]+n[0-9]+|vd[a-z]+)\$')
now() { busybox cut -d' ' -f1 /proc/uptime; }
echo "drives: " \$drives
echo "--- tolvex --all"
\$TOLVEX --all
echo "--- smartctl -i, model and serial lines"
for d in \$drives; do echo "/dev/\$d:"; \$SMARTCTL -i /dev/\$d | busybox grep -iE 'model|product|vendor|serial'; done
# One untimed round each, so that both start with the same caches.
\$TOLVEX --all >/dev/null 2>&1; for d in \$drives; do \$SMARTCTL -i /dev/\$d >/dev/null 2>&1; done
t0=\$(now); i=0
while [ \$i -lt \$RUNS ]; do \$TOLVEX --all >/dev/null 2>&1; i=\$((i+1)); done
t1=\$(now); i=0
while [ \$i -lt \$RUNS ]; do for d in \$drives; do \$SMARTCTL -i /dev/\$d >/dev/null 2>&1; done; i=\$((i+1)); done
t2=\$(now)
busybox awk -v a=\$t0 -v b=\$t1 -v c=\$t2 -v r=\$RUNS 'BEGIN {
  t = (b - a) / r * 1000; s = (c - b) / r * 1000
  printf "tolvex --all:              %8.1f ms per run (%d runs)\n", t, r
  printf "smartctl -i on each drive: %8.1f ms per run (%d runs)\n", s, r
  if (t > 0) printf "ratio smartctl / tolvex:   %8.2f\n", s / t
  else print "ratio: tolvex is below the guest clock resolution; use more runs"
}'
GUEST

"$qemu_drives" -b "$tolvex" -b "$smartctl" -- "$guest"
