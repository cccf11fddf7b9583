# shellcheck shell=sh disable=SC2154
# Guest check (busybox sh): the Prometheus service's command on the emulated machine's drives, kept
# to what its unit allows, as far as a machine without systemd can keep it there: the unit's
# capability bounding set, no new privileges, its umask, no network, and a read-only file system
# but for its folder (and /sys read only). Under these it must write the same inventory as
# tolvex --prometheus with every right, holding each drive of the set's table; without any one
# capability of the set the inventory must change (the set holds none it does not need); every
# system call it makes must be one the unit's filter lets through, and every device node it opens
# one of a class the unit's DeviceAllow= names, opened no further than allowed.
#
# $TOLVEX_SERVICE: the unit; $TOLVEX_WRITER: the writer, run with the unit's ExecStart arguments;
# $TOLVEX: the program; $SETPRIV, $STRACE: util-linux's setpriv and strace;
# $TOLVEX_SERVICE_SYSCALLS: what the unit's filter lets through, one a line (service_syscalls.sh).
dir=/tmp/tolvex-service
busybox rm -rf "$dir"
busybox mkdir -p "$dir"
failed=0
fail() { echo "service_on_drives: $*"; failed=1; }
values() { busybox sed -n "s/^$1=//p" "$TOLVEX_SERVICE"; }  # every value of a key, one a line

# The unit's restrictions, in setpriv's words.
caps=$(values CapabilityBoundingSet | busybox tr ' ' '\n' | busybox sed -n 's/^CAP_//p' | busybox tr 'A-Z' 'a-z')
[ -n "$caps" ] || fail "the unit names no capability"
bounding() { # the bounding set less capability $1 (none: the whole set)
  b=-all
  for c in $caps; do [ "$c" = "$1" ] || b="$b,+$c"; done
  echo "$b"
}
[ "$(values NoNewPrivileges)" = yes ] || fail "the unit sets no NoNewPrivileges=yes"
umask=$(values UMask)
folder=$(values ReadWritePaths)
# shellcheck disable=SC2046
set -- $(values ExecStart)
shift  # the installed writer: this build's runs in its place, with the same arguments
if [ -z "$folder" ] || [ "$*" != "$folder" ]; then fail "ExecStart writes to '$*', ReadWritePaths= is '$folder'"; fi

LC_ALL=C "$TOLVEX" --prometheus > "$dir/unrestricted.prom"
busybox grep -v '^tolvex_inventory_timestamp_seconds ' "$dir/unrestricted.prom" > "$dir/unrestricted"

# The run as the service: in a mount and network namespace of its own, / and /sys read only, the
# folder and the trace's folder bound writable; then the capabilities, and the writer under strace.
busybox mkdir -p "$folder" "$dir/trace"
# shellcheck disable=SC2016
busybox unshare -m -n --propagation private sh -c '
  set -e
  busybox mount --bind "$1" "$1"
  busybox mount --bind "$2" "$2"
  busybox mount -o remount,bind,ro /
  busybox mount -o remount,bind,ro /sys
  umask "$3"
  shift 3
  exec "$SETPRIV" "$@"' _ "$folder" "$dir/trace" "${umask:-0022}" \
  --bounding-set="$(bounding)" --inh-caps=-all --no-new-privs \
  "$STRACE" -f -qq -o "$dir/trace/log" "$TOLVEX_WRITER" "$@"
status=$?
[ $status = 0 ] || fail "the writer under the unit's restrictions ended with status $status"
[ -s "$folder/tolvex.prom" ] || { fail "the writer wrote no $folder/tolvex.prom"; exit 1; }
[ "$(busybox ls -A "$folder")" = tolvex.prom ] || fail "the folder holds $(busybox ls -A "$folder"), not tolvex.prom alone"
[ "$(busybox stat -c %a "$folder/tolvex.prom")" = 644 ] || fail "tolvex.prom has mode $(busybox stat -c %a "$folder/tolvex.prom") under umask $umask, not 644"
busybox grep -v '^tolvex_inventory_timestamp_seconds ' "$folder/tolvex.prom" > "$dir/restricted"
busybox grep -qx 'tolvex_inventory_complete 1' "$dir/restricted" || fail "the inventory is not complete"
busybox cmp -s "$dir/unrestricted" "$dir/restricted" || {
  fail "the restricted inventory differs from tolvex --prometheus with every right"
  busybox diff "$dir/unrestricted" "$dir/restricted" | busybox head -20
}

# Each drive of the table (an sr drive is not listed) by its own serial (a LUN's unit serial, not
# its USB bridge's, as the info series shows it); an ATA drive with its ATA probe printed, which
# only the ATA pass-through reads.
drives=0
while IFS="$(printf '\t')" read -r id kname _transport _bus vendor _model _rev serial unit _rest; do
  [ "$id" = id ] || [ "$kname" = sr ] && continue
  drives=$((drives + 1))
  [ -n "$unit" ] && [ "$unit" != - ] && serial=$unit
  labels=$(busybox sed -n "s/^tolvex_drive_info{\(path=\"[^\"]*\",key=\"[^\"]*\"\).*,serial=\"$serial\".*/\1/p" "$dir/restricted" | busybox head -1)
  if [ -z "$labels" ]; then
    fail "$id: no drive with serial $serial"
  elif [ "$vendor" = ATA ]; then
    busybox grep -qxF "tolvex_drive_probe{$labels,probe=\"ata\",outcome=\"printed\"} 1" "$dir/restricted" ||
      fail "$id: its ATA probe printed nothing"
  fi
done < "$TOLVEX_EXPECTED"
listed=$(busybox grep -c '^tolvex_drive_info{' "$dir/restricted")
[ "$listed" = "$drives" ] || fail "$listed drives in the inventory, $drives in the table"

# Every capability of the set is needed: without it the inventory is another.
for c in $caps; do
  LC_ALL=C "$SETPRIV" --bounding-set="$(bounding "$c")" --inh-caps=-all --no-new-privs "$TOLVEX" --prometheus |
    busybox grep -v '^tolvex_inventory_timestamp_seconds ' > "$dir/without-$c"
  if busybox cmp -s "$dir/unrestricted" "$dir/without-$c"; then
    fail "without cap_$c the inventory is the same: the unit does not need it"
  else
    echo "service_on_drives: without cap_$c: $(busybox diff "$dir/unrestricted" "$dir/without-$c" | busybox grep -c '^+[^+]') series change"
  fi
done

# strace's lines: "PID name(arguments) = result"; "PID <... name resumed>" continues a call.
log=$dir/trace/log
busybox awk '$2 !~ /^</ && $2 ~ /^[a-z0-9_]+\(/ { sub(/\(.*/, "", $2); print $2 }' "$log" | busybox sort -u > "$dir/calls"
[ -s "$TOLVEX_SERVICE_SYSCALLS" ] || fail "the unit filters no system call"
busybox grep -vxF -f "$TOLVEX_SERVICE_SYSCALLS" "$dir/calls" > "$dir/refused" &&
  fail "system calls the unit's filter refuses: $(busybox tr '\n' ' ' < "$dir/refused")"
busybox grep -qx ioctl "$dir/calls" || fail "the trace holds no ioctl: it did not trace the drives' requests"

# The device nodes opened, against DevicePolicy=closed (the pseudo devices) and DeviceAllow=.
[ "$(values DevicePolicy)" = closed ] || fail "the unit sets no DevicePolicy=closed"
allow=$(values DeviceAllow | busybox tr ' ' ':')  # block-sd:r ...
busybox sed -n 's/^[0-9]* *openat([^,]*, "\(\/dev\/[^"]*\)", \([A-Z_|]*\).*) = [0-9].*/\1 \2/p' "$log" |
  busybox sort -u > "$dir/opened"
nodes=0
while read -r node flags; do
  case $node in /dev/null|/dev/zero|/dev/full|/dev/random|/dev/urandom) continue ;; esac
  if [ -b "$node" ]; then class=block section='Block devices:'
  elif [ -c "$node" ]; then class=char section='Character devices:'
  else continue
  fi
  major=$((0x$(busybox stat -L -c %t "$node")))
  name=$(busybox awk -v s="$section" -v m="$major" '/:$/ { in_s = ($0 == s); next } in_s && $1 == m { print $2; exit }' /proc/devices)
  mode=""
  for a in $allow; do [ "${a%%:*}" = "$class-$name" ] && mode=${a#*:}; done
  case $flags in *O_WRONLY*|*O_RDWR*) need=w ;; *) need=r ;; esac
  case $mode in *"$need"*) nodes=$((nodes + 1)) ;; *) fail "$node ($class-$name) opened $flags, the unit allows '${mode:-nothing}'" ;; esac
done < "$dir/opened"
[ "$nodes" -ge "$drives" ] || fail "the trace opens $nodes device nodes for $drives drives"

[ $failed = 0 ] && echo "service_on_drives: $drives drives under the unit's restrictions, $(busybox grep -c . "$dir/calls") system calls and $nodes device nodes as it allows"
exit $failed
