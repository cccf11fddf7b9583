#!/usr/bin/env bash
# smoke.sh: boots the guest once per drive set and checks that the set's drives appear in it.
#
#   smoke.sh [-o LOGDIR] [DRIVESET]...     (default: every set in drives/)
#
# For each set, checks/list-drives.sh runs in the guest: it lists /sys/block (size, logical block
# size, removable flag, vendor, model, revision, serial) and checks the declared number of block
# devices and every row of the set's table (kernel name family, size, block size, removable).
# Prints each set's result with its boot time. Exit status: 0 every set passed, 1 one failed,
# 77 no guest can be booted here (see guest.sh).
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
logdir=""
if [ "${1:-}" = -o ]; then logdir=$2; shift 2; fi
sets=("$@")
if [ ${#sets[@]} = 0 ]; then
  for f in "$here"/drives/*.sh; do sets+=("$(basename "$f" .sh)"); done
fi

summary=() overall=0
for set in "${sets[@]}"; do
  echo "=== drive set $set"
  log_args=()
  [ -z "$logdir" ] || log_args=(-o "$logdir/$set")
  begin=$(date +%s.%N)
  bash "$here/guest.sh" -s "$set" "${log_args[@]}" -c "$here/checks/list-drives.sh"
  status=$?
  seconds=$(awk "BEGIN{printf \"%.1f\", $(date +%s.%N) - $begin}")
  case $status in
    0) result=passed ;;
    77) echo "smoke: no guest can be booted here; skipped"; exit 77 ;;
    *) result="FAILED ($status)"; overall=1 ;;
  esac
  summary+=("$(printf '%-10s %-12s %6s s' "$set" "$result" "$seconds")")
done
echo "=== summary (drive set, result, wall time of the boot)"
printf '%s\n' "${summary[@]}"
exit $overall
