# shellcheck shell=sh disable=SC2154
# Guest check (busybox sh): lists /sys/block with what the kernel shows of each device, then checks
# the list against the drive set's table ($TOLVEX_EXPECTED): the declared number of devices, and
# for every row one device, not matched to another row, of its kernel name family with its size,
# logical block size, removable flag and (where sysfs shows them) vendor, model, revision, serial
# and unit serial.
#
# What is read, per kernel name family (the SCSI strings are the 8/16/4-byte INQUIRY fields, so
# a row's model and revision are cut to 16 and 4 characters before they are compared):
#   sd*, sr*   device/vendor, device/model, device/rev; unit serial: device/vpd_pg80
#   nvme*      device/model, device/firmware_rev, device/serial
#   mmcblk*    device/name, device/serial
#   vd*        serial
# The serial of a device under a USB device is that USB device's serial; otherwise it is the
# family's serial above, or the unit serial.
cd /sys/block || exit 1

trim() {  # $1: a variable name; drops its leading and trailing blanks, without a fork
  eval "t=\$$1"
  t=${t#"${t%%[! ]*}"}
  t=${t%"${t##*[! ]}"}
  eval "$1=\$t"
}
first() {  # $1: variable name, $2: file; the file's first line, or "" (no fork)
  eval "$1=''"
  [ -r "$2" ] && read -r "$1" < "$2" 2>/dev/null
  trim "$1"
}

records=/tmp/.list-drives.$$
: > $records
tab=$(printf '\t')
sep=$(printf '\037')  # records keep empty fields: the separator must not be a blank
printf '%-8s %12s %5s %3s  %-8s  %-20s  %-8s  %-16s  %s\n' name size-bytes lbs rm vendor model revision serial unit-serial
for b in *; do
  case "$b" in loop*|ram*|zram*|nvme*c*n*) continue ;; esac
  d=$b/device
  first size "$b"/size; first lbs "$b"/queue/logical_block_size; first rm "$b"/removable
  vendor="" model="" rev="" serial="" unit=""
  case "$b" in
    sd*|sr*) first vendor "$d"/vendor; first model "$d"/model; first rev "$d"/rev
             if [ -r "$d"/vpd_pg80 ]; then unit=$(tail -c +5 "$d"/vpd_pg80 2>/dev/null); trim unit; fi
             serial=$unit ;;
    nvme*) first model "$d"/model; first rev "$d"/firmware_rev; first serial "$d"/serial ;;
    mmcblk*) first model "$d"/name; first serial "$d"/serial ;;
    vd*) first serial "$b"/serial ;;
  esac
  p=$(readlink -f "$d")
  while [ -n "$p" ] && [ ! -f "$p/idVendor" ]; do p=${p%/*}; done
  [ -n "$p" ] && first serial "$p/serial"
  bytes=$((size * 512))
  printf '%-8s %12s %5s %3s  %-8s  %-20s  %-8s  %-16s  %s\n' "$b" $bytes "$lbs" "$rm" "$vendor" "$model" "$rev" "$serial" "$unit"
  printf '%s\n' "$b$sep$bytes$sep$lbs$sep$rm$sep$vendor$sep$model$sep$rev$sep$serial$sep$unit" >> $records
done

status=0
have=$(grep -c . $records)
if [ "$have" != "$TOLVEX_DRIVE_COUNT" ]; then
  echo "list-drives: $have block devices, the drive set $TOLVEX_DRIVESET declares $TOLVEX_DRIVE_COUNT"
  status=1
fi

used=" "
while IFS="$tab" read -r id kname transport _bus e_vendor e_model e_rev e_serial e_unit e_size e_lbs e_rm _medium; do
  [ "$id" = id ] && continue
  case "$kname" in
    sd|sr) e_model16=$(printf '%.16s' "$e_model"); trim e_model16
           e_rev4=$(printf '%.4s' "$e_rev"); trim e_rev4 ;;
    *) e_model16=$e_model e_rev4=$e_rev ;;
  esac
  found="" near=""
  while IFS="$sep" read -r b bytes lbs rm vendor model rev serial unit; do
    case "$b" in "$kname"[0-9a-z]*) ;; *) continue ;; esac
    case "$used" in *" $b "*) continue ;; esac
    if [ "$bytes" != "$e_size" ] || [ "$lbs" != "$e_lbs" ] || [ "$rm" != "$e_rm" ]; then continue; fi
    why=""
    [ -z "$vendor" ] || [ "$e_vendor" = - ] || [ "$vendor" = "$e_vendor" ] || why="$why vendor '$vendor'"
    [ -z "$model" ] || [ "$e_model" = - ] || [ "$model" = "$e_model16" ] || why="$why model '$model'"
    [ -z "$rev" ] || [ "$e_rev" = - ] || [ "$rev" = "$e_rev4" ] || why="$why revision '$rev'"
    [ -z "$serial" ] || [ "$e_serial" = - ] || [ "$serial" = "$e_serial" ] || why="$why serial '$serial'"
    [ -z "$unit" ] || [ "$unit" = "$e_unit" ] || why="$why unit serial '$unit'"
    if [ -z "$why" ]; then found=$b; break; fi
    near="$near; $b has$why"
  done < $records
  if [ -n "$found" ]; then
    used="$used$found "
  else
    echo "list-drives: no device for $id ($kname*, $transport, $e_size bytes, $e_lbs-byte blocks, removable $e_rm)${near:+: ${near#; }}"
    status=1
  fi
done < "$TOLVEX_EXPECTED"
rm -f $records
[ $status = 0 ] && echo "list-drives: $have block devices; every row of the $TOLVEX_DRIVESET table matched one"
exit $status
