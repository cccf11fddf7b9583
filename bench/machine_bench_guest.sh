# shellcheck shell=sh disable=SC2046,SC2086
# Guest part of bench/machine_bench.sh (busybox sh, in the emulated machine): times each command
# of the comparison once per round, the rounds interleaved and the order rotated, and prints one
# line per measurement:
#
#   @bench ROUND NAME NANOSECONDS STATUS[,STATUS...]
#
# Round 0 is a warm-up (every program read once from the initramfs into the page cache); the host
# leaves it out. The drives are the whole disks tolvex lists (sd, nvme namespaces, vd, mmcblk;
# no CD-ROM), in /sys/block order. Environment: BENCH_TIMER (timed-run), BENCH_ROUNDS, TOLVEX,
# SMARTCTL, SG_INQ, HDPARM, LSBLK. The command lines are split on blanks on purpose.
set -u
export LC_ALL=C
cd /sys/block || exit 1

drives="" usb=""
for b in *; do
  case "$b" in sd*|nvme*n*|vd*|mmcblk[0-9]|mmcblk[0-9][0-9]) ;; *) continue ;; esac
  case "$b" in nvme*c*|mmcblk*boot*|mmcblk*rpmb) continue ;; esac
  drives="$drives $b"
  # QEMU's USB bridges do not translate SAT (smartctl -d sat fails with "unsupported scsi
  # opcode"); -d scsi is the type that answers on them.
  case "$(readlink -f "$b/device")" in */usb[0-9]*) usb="$usb $b " ;; esac
done
cd / || exit 1
set -- $drives
echo "@drives $# $drives"

# Each command as timed-run's arguments: several commands joined by ";;".
smartctl_each="" inq_hdparm_each="" smartctl_health_each=""
for b in $drives; do
  d=/dev/$b type=""
  case "$usb" in *" $b "*) type="-d scsi" ;; esac
  smartctl_each="$smartctl_each ;; $SMARTCTL -i $type $d"
  smartctl_health_each="$smartctl_health_each ;; $SMARTCTL -H -A -j $type $d"
  inq_hdparm_each="$inq_hdparm_each ;; $SG_INQ $d ;; $HDPARM -I $d"
done
smartctl_each=${smartctl_each# ;; }
inq_hdparm_each=${inq_hdparm_each# ;; }
smartctl_health_each=${smartctl_health_each# ;; }

names="tolvex-all tolvex-details-json tolvex-health-json tolvex-list tolvex-version smartctl-i smartctl-health sginq-hdparm lsblk smartctl-V"
command_of() {
  case "$1" in
    tolvex-all) echo "$TOLVEX --all" ;;
    tolvex-details-json) echo "$TOLVEX --all --details --json" ;;
    tolvex-health-json) echo "$TOLVEX --all --health --json" ;;
    tolvex-list) echo "$TOLVEX" ;;
    tolvex-version) echo "$TOLVEX --version" ;;
    smartctl-i) echo "$smartctl_each" ;;
    smartctl-health) echo "$smartctl_health_each" ;;
    sginq-hdparm) echo "$inq_hdparm_each" ;;
    lsblk) echo "$LSBLK -o NAME,SIZE,MODEL,SERIAL,TRAN" ;;
    smartctl-V) echo "$SMARTCTL -V" ;;
  esac
}
for n in $names; do echo "@command $n $(command_of "$n")"; done

count=0
for n in $names; do count=$((count + 1)); done
round=0
while [ $round -le "$BENCH_ROUNDS" ]; do
  # Round r starts with command r mod count and goes on in order: over each run of `count`
  # rounds every command takes every place in the order once.
  k=$((round % count)) order="" i=0
  for n in $names; do [ $i -ge $k ] && order="$order $n"; i=$((i + 1)); done
  i=0
  for n in $names; do [ $i -lt $k ] && order="$order $n"; i=$((i + 1)); done
  for n in $order; do
    result=$($BENCH_TIMER $(command_of "$n"))
    echo "@bench $round $n $result"
  done
  round=$((round + 1))
done
