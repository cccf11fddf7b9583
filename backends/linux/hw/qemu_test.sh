#!/usr/bin/env bash
# The hardware test: boots one qemu-drives guest with its emulated drives and runs the checks of
# the Linux backend inside it, and any further checks front ends add.
#
#   qemu_test.sh [-b FILE]... [-c SCRIPT]... [-e NAME=VALUE]... -- CHECK_PROGRAM [ARG]...
#
#   -b FILE        copy FILE (a dynamically linked program, with its libraries) into the guest at
#                  the same path; the check program is copied without being named here
#   -c SCRIPT      run SCRIPT in the guest after the check program; it runs through the guest's
#                  busybox sh (call other tools as "busybox grep" and so on) and fails the test
#                  with a non-zero exit status
#   -e NAME=VALUE  set NAME in the guest environment of every check
#   -w COUNT       wait (up to a minute) until COUNT disks with a size are in /sys/block before the
#                  checks start (default 5, the drives qemu-drives attaches); on a busy machine
#                  the emulated USB disks can appear seconds after the guest's own wait ended
#
# Exit status: 0 when every check passed, 1 when one failed, 77 (the test's skip code) when the
# guest cannot be booted on this machine (not root, and QEMU or a readable kernel missing).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
qemu_drives=${QEMU_DRIVES_SCRIPT:-$(cd "$here/../../../.." && pwd)/shared/qemu-drives}
copies=() scripts=() envs=() wait_for=5
while [ $# -gt 0 ]; do
  case "$1" in
    -b) copies+=(-b "$2"); shift 2 ;;
    -c) scripts+=("$2"); shift 2 ;;
    -e) envs+=("$2"); shift 2 ;;
    -w) wait_for=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "qemu_test: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "qemu_test: no check program given" >&2; exit 2; }
program=$(readlink -f "$1"); shift

if [ ! -f "$qemu_drives" ]; then
  echo "qemu_test: $qemu_drives not found; set QEMU_DRIVES_SCRIPT" >&2
  exit 77
fi
if [ "$(id -u)" != 0 ]; then
  if ! command -v qemu-system-x86_64 >/dev/null; then
    echo "qemu_test: QEMU is not installed and only root may install it; skipped" >&2
    exit 77
  fi
  # Debian keeps its kernel images readable by root alone.
  readable=no
  for k in /boot/vmlinuz-*; do [ -r "$k" ] && readable=yes; done
  if [ $readable = no ]; then
    echo "qemu_test: no kernel image this user may read; skipped" >&2
    exit 77
  fi
fi

# The guest command: one shell script that runs every check and reports which failed. The
# scripts travel inside it, since the guest only receives programs as files.
quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
# The guest mounts an empty tmpfs over /tmp, which would hide programs copied in from a build
# under /tmp (as a checkout there has): unmount it so they are found.
command="busybox umount /tmp 2>/dev/null"$'\n'
command+="failed=''"$'\n'
command+="want=$wait_for"'
tries=0
while :; do
  have=0
  for d in /sys/block/*; do
    case "${d##*/}" in loop*|ram*|zram*|sr*|dm-*|md*) continue ;; esac
    [ -e "$d/size" ] && [ "$(cat "$d/size")" != 0 ] && have=$((have+1))
  done
  [ $have -ge $want ] && break
  tries=$((tries+1))
  [ $tries -ge 60 ] && { echo "only $have of $want disks appeared"; break; }
  sleep 1
done
'
for e in "${envs[@]}"; do command+="export $(quote "$e")"$'\n'; done
args=""
for a in "$@"; do args+=" $(quote "$a")"; done
command+="echo '--- check program'; $(quote "$program")$args || failed=\"\$failed program\""$'\n'
for s in "${scripts[@]}"; do
  [ -f "$s" ] || { echo "qemu_test: no such script: $s" >&2; exit 2; }
  command+="echo $(quote "--- $(basename "$s")"); ("$'\n'"$(cat "$s")"$'\n'") || failed=\"\$failed $(basename "$s")\""$'\n'
done
command+='[ -z "$failed" ] || { echo "failed:$failed"; exit 1; }'$'\n'
command+='echo "all checks passed"'

status=0
bash "$qemu_drives" -t 240 -b "$program" "${copies[@]}" -- "$command" || status=$?
case $status in
  0) exit 0 ;;
  125) echo "qemu_test: the guest did not get to run the checks" >&2; exit 1 ;;
  *) exit 1 ;;
esac
