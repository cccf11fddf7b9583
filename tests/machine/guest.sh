#!/usr/bin/env bash
# guest.sh: boots a small Linux guest under QEMU (software emulation, no KVM) with a set of emulated
# drives and runs a program and check scripts in it as root.
#
#   guest.sh [-s DRIVESET] [-b FILE]... [-e NAME=VALUE]... [-c SCRIPT]... [-t SECONDS] [-o LOGDIR]
#            -- [PROGRAM [ARG]...]
#
#   -s DRIVESET    the drives: tests/machine/drives/DRIVESET.sh (default "default"), or a path to
#                  such a file
#   -b FILE        copy FILE into the guest at the same absolute path; an ELF program brings the
#                  shared libraries ldd names, a script its #! interpreter, a directory its whole
#                  tree; repeat as needed
#   -e NAME=VALUE  export NAME in the guest for the program and every check script
#   -c SCRIPT      after the program, run SCRIPT in the guest through busybox sh; every script runs,
#                  and each one that exits non-zero fails the run
#   -t SECONDS     stop the guest after this long (default 300)
#   -o LOGDIR      keep the logs in LOGDIR: console.log (the kernel console, with the full kernel log
#                  at the end), output.log (what the guest's program and checks printed),
#                  qemu.log (QEMU's own messages), qemu.args and expected.tsv
#
# PROGRAM (a path, or a name looked up first among the guest's busybox applets, then on this
# machine's PATH) is copied in like -b and runs first with its ARGs. It and the checks start in /
# once the drive set's declared number of block devices is in /sys/block (the guest waits up to
# 90 s, then lists the devices it sees). Their environment holds PATH (busybox applets under
# /bin, /sbin, /usr/bin, /usr/sbin), TOLVEX_DRIVESET (the set's name), TOLVEX_EXPECTED (the set's
# table of configured drives, /tolvex-machine/expected.tsv), TOLVEX_DRIVE_COUNT and, for the
# checks, TOLVEX_PROGRAM_STATUS (the program's exit status). /tmp is the initramfs itself, not a
# fresh tmpfs, so programs copied from under /tmp are found there.
#
# What the guest prints is printed here. Exit status: 0 when the program and every check passed;
# 1 when one failed, when fewer block devices than declared appeared, or when the guest did not
# get to run the checks (QEMU failed, the kernel did not boot, timeout); 77 when no guest can be
# booted here (not root, and QEMU, busybox, cpio or a kernel image this user may read is
# missing); 2 for a usage error. As root, missing packages are installed with apt-get.
#
# TOLVEX_MACHINE_KERNEL=/path/to/vmlinuz-VERSION picks a kernel image other than the newest
# /boot/vmlinuz-*; its modules are taken from /lib/modules/VERSION. TOLVEX_MACHINE_APPEND adds
# kernel parameters (e.g. "loglevel=7" to see every kernel message on the console).
set -Eeuo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
me=guest.sh
trap 'echo "$me: line $LINENO: \"$BASH_COMMAND\" failed" >&2' ERR

die_usage() { echo "$me: $*" >&2; exit 2; }
skip() { echo "$me: $*; skipped" >&2; exit 77; }
fail() { echo "$me: $*" >&2; exit 1; }

driveset=default copies=() envs=() scripts=() timeout_s=300 logdir=""
while [ $# -gt 0 ]; do
  case "$1" in
    -s|-b|-e|-c|-t|-o) [ $# -ge 2 ] || die_usage "option $1 needs a value" ;;&
    -s) driveset=$2; shift 2 ;;
    -b) copies+=("$2"); shift 2 ;;
    -e) [[ $2 =~ ^[A-Za-z_][A-Za-z0-9_]*= ]] || die_usage "-e wants NAME=VALUE, not '$2'"
        envs+=("$2"); shift 2 ;;
    -c) [ -f "$2" ] || die_usage "no such script: $2"
        scripts+=("$2"); shift 2 ;;
    -t) [[ $2 =~ ^[0-9]+$ ]] || die_usage "-t wants seconds, not '$2'"
        timeout_s=$2; shift 2 ;;
    -o) logdir=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    --) shift; break ;;
    *) die_usage "unknown argument '$1' (see $me --help)" ;;
  esac
done

case "$driveset" in
  */*) driveset_file=$driveset ;;
  *) driveset_file=$here/drives/$driveset.sh ;;
esac
[ -f "$driveset_file" ] || die_usage "no drive set $driveset_file"
driveset_name=$(basename "$driveset_file" .sh)

# ---------------------------------------------------------------- what the host needs
am_root=no
[ "$(id -u)" = 0 ] && am_root=yes

apt_install() {
  echo "$me: installing $*" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q --no-install-recommends "$@" >&2 \
    || { apt-get update -q >&2 && apt-get install -y -q --no-install-recommends "$@" >&2; } \
    || fail "could not install $*"
}

newest_kernel() {
  local k
  for k in /boot/vmlinuz-*; do
    if [ -f "$k" ] && [ -d "/lib/modules/${k#/boot/vmlinuz-}" ]; then echo "$k"; fi
  done | sort -V | tail -n 1
}

modprobe=$(PATH=$PATH:/sbin:/usr/sbin command -v modprobe || true)
need=()
[ -n "$modprobe" ] || need+=(kmod)
command -v qemu-system-x86_64 >/dev/null || need+=(qemu-system-x86)
[ -x /bin/busybox ] || need+=(busybox-static)
command -v cpio >/dev/null || need+=(cpio)
kernel=${TOLVEX_MACHINE_KERNEL:-$(newest_kernel)}
[ -n "$kernel" ] || need+=(linux-image-amd64)
if [ ${#need[@]} -gt 0 ]; then
  [ $am_root = yes ] || skip "missing ${need[*]}, and only root may install them"
  apt_install "${need[@]}"
  modprobe=$(PATH=$PATH:/sbin:/usr/sbin command -v modprobe)
  kernel=${TOLVEX_MACHINE_KERNEL:-$(newest_kernel)}
  [ -n "$kernel" ] || fail "no kernel image with modules in /boot after installing linux-image-amd64"
fi
[ -f "$kernel" ] || fail "no kernel image $kernel"
if [ ! -r "$kernel" ]; then
  # Debian installs /boot/vmlinuz-* with mode 0600.
  skip "this user may not read the kernel image $kernel (Debian installs /boot/vmlinuz-* readable by root only); run as root, or set TOLVEX_MACHINE_KERNEL to a readable copy named vmlinuz-VERSION"
fi
kver=${kernel##*/vmlinuz-}
moddir=/lib/modules/$kver
[ -f "$moddir/modules.dep" ] || fail "no modules for kernel $kver in $moddir"

# ---------------------------------------------------------------- the work directory
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-machine.XXXXXX")
qemu_pid=""
cleanup() {
  [ -z "$qemu_pid" ] || kill "$qemu_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
root=$work/root
meta=$root/tolvex-machine
mkdir -p "$root"/{bin,sbin,usr/bin,usr/sbin,proc,sys,dev,etc,root,run,var,mnt} "$meta/checks" "$work/images"
install -d -m 1777 "$root/tmp"
printf 'root:x:0:0:root:/root:/bin/sh\n' > "$root/etc/passwd"
printf 'root:x:0:\n' > "$root/etc/group"

# ---------------------------------------------------------------- the drive set
# A drive set is sourced here. It appends QEMU arguments to qemu_args, names the kernel modules
# its drivers need in drive_modules, declares drive_count (block devices the guest must show) and
# writes its table of configured drives with "expected <<EOF" (columns separated by "|", blanks
# around them dropped; see drives/default.sh). image NAME SIZE makes a sparse image and prints
# its path.
qemu_args=() drive_modules=() drive_count=""
image() {
  local path=$work/images/$1.img
  truncate -s "$2" "$path"
  printf '%s\n' "$path"
}
expected() {
  { printf 'id\tkname\ttransport\tbus\tvendor\tmodel\trevision\tserial\tunit_serial\tsize\tlbs\tremovable\tmedium\n'
    sed -e '/^[[:space:]]*#/d' -e '/^[[:space:]]*$/d' \
        -e 's/[[:space:]]*|[[:space:]]*/\t/g' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//'
  } > "$meta/expected.tsv"
}
qemu_version=$(qemu-system-x86_64 --version | sed -n '1s/^QEMU emulator version \([^ ]*\).*/\1/p')
# shellcheck source=drives/default.sh
. "$driveset_file"
[[ $drive_count =~ ^[0-9]+$ ]] || fail "$driveset_file declares no drive_count"
[ -f "$meta/expected.tsv" ] || fail "$driveset_file writes no expected table"
rows=$(($(wc -l < "$meta/expected.tsv") - 1))
[ "$rows" = "$drive_count" ] || fail "$driveset_file: drive_count $drive_count, but $rows rows in its table"

# ---------------------------------------------------------------- the initramfs
# elf, copy_libs and copy_in: files of this machine into the guest at $root.
# shellcheck source=guest_files.bash
. "$here/guest_files.bash"
cp /bin/busybox "$root/bin/busybox"
copy_libs /bin/busybox  # none for busybox-static; Debian's other busybox is dynamic
ln -s busybox "$root/bin/sh"

absolute() { case "$1" in /*) printf '%s\n' "$1" ;; *) printf '%s/%s\n' "$(pwd)" "$1" ;; esac; }

for f in "${copies[@]}"; do copy_in "$(absolute "$f")"; done

program=()
if [ $# -gt 0 ]; then
  case "$1" in
    */*) program=("$(absolute "$1")"); copy_in "${program[0]}" ;;
    *) if /bin/busybox --list | grep -qx -- "$1"; then
         program=("$1")
       elif path=$(command -v -- "$1") && [ -f "$path" ]; then
         program=("$path"); copy_in "$path"
       else
         die_usage "no program $1 here or among busybox's applets"
       fi ;;
  esac
  shift
  program+=("$@")
fi

# Kernel modules with their dependencies, in load order, decompressed for busybox insmod.
: > "$work/modules"
for m in "${drive_modules[@]}"; do
  deps=$("$modprobe" -S "$kver" --show-depends "$m" 2>&1) || fail "kernel $kver: no module $m? modprobe says: $deps"
  awk '$1 == "insmod" {print $2}' <<< "$deps" >> "$work/modules"
done
awk '!seen[$0]++' "$work/modules" > "$work/modules.ordered"
: > "$meta/modules"
while read -r ko; do
  mkdir -p "$root$(dirname "$ko")"
  case "$ko" in
    *.xz) command -v xz >/dev/null || { [ $am_root = yes ] && apt_install xz-utils; } || skip "xz is missing"
          xz -dc "$ko" > "$root${ko%.xz}"; ko=${ko%.xz} ;;
    *.zst) command -v zstd >/dev/null || { [ $am_root = yes ] && apt_install zstd; } || skip "zstd is missing"
           zstd -qdc "$ko" > "$root${ko%.zst}"; ko=${ko%.zst} ;;
    *) cp "$ko" "$root$ko" ;;
  esac
  echo "$ko" >> "$meta/modules"
done < "$work/modules.ordered"

# The run's settings and what runs, for the guest's /init.
quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
{
  echo "export TOLVEX_DRIVESET=$(quote "$driveset_name")"
  echo "export TOLVEX_DRIVE_COUNT=$drive_count"
  echo "export TOLVEX_EXPECTED=/tolvex-machine/expected.tsv"
  for e in "${envs[@]}"; do echo "export ${e%%=*}=$(quote "${e#*=}")"; done
} > "$meta/env"
{
  echo "drive_count=$drive_count"
  echo "dump_kernel_log=$([ -n "$logdir" ] && echo yes || echo no)"
} > "$meta/settings"
if [ ${#program[@]} -gt 0 ]; then
  printf '%s' "exec" > "$meta/program"
  for a in "${program[@]}"; do printf ' %s' "$(quote "$a")"; done >> "$meta/program"
  echo >> "$meta/program"
fi
n=0
for s in "${scripts[@]}"; do
  n=$((n + 1))
  cp "$s" "$meta/checks/$(printf '%02d' $n)-$(basename "$s")"
done

cat > "$root/init" <<'INIT'
#!/bin/sh
# The guest's first process: drivers, the wait for the drives, the program, the checks.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
# /tmp stays a directory of the initramfs: programs copied in under /tmp must stay visible.
exec </dev/null >/dev/ttyS1 2>&1
stty -F /dev/ttyS1 -onlcr 2>/dev/null
. /tolvex-machine/settings
m=/tolvex-machine

read -r t0 _ < /proc/uptime
while read -r ko; do
  insmod "$ko" 2>/dev/null || echo "tolvex-machine: insmod ${ko##*/} failed" > /dev/ttyS0
done < $m/modules
read -r t1 _ < /proc/uptime

# A controller path of a shared NVMe namespace (nvme0c1n1) is a hidden disk with no device node:
# the namespace's own disk (nvme0n1) stands for it, and it is not counted.
block_devices() {  # the block devices' names, without a fork (forks are slow under emulation)
  for d in /sys/block/*; do
    d=${d##*/}
    case "$d" in '*'|loop*|ram*|zram*|nvme*c*n*) continue ;; esac
    printf '%s\n' "$d"
  done
}
count_block_devices() {
  have=0
  for d in /sys/block/*; do
    case "${d##*/}" in '*'|loop*|ram*|zram*|nvme*c*n*) continue ;; esac
    have=$((have + 1))
  done
}
# Every declared device, whether or not it has a medium (a drive without one has size 0).
deadline=$((${t1%.*} + 90))
while :; do
  count_block_devices
  [ "$have" -ge "$drive_count" ] && break
  read -r up _ < /proc/uptime
  [ "${up%.*}" -ge $deadline ] && break
  sleep 0.2
done
read -r t2 _ < /proc/uptime
echo "tolvex-machine: $have of $drive_count block devices at ${t2}s of uptime (modules loaded at ${t0}s..${t1}s):"
for b in $(block_devices); do
  echo "  $b size=$(cat /sys/block/$b/size) removable=$(cat /sys/block/$b/removable) lbs=$(cat /sys/block/$b/queue/logical_block_size)"
done
failed=""
[ "$have" = "$drive_count" ] || {
  echo "tolvex-machine: expected $drive_count block devices, found $have"
  failed=" drives"
}

. $m/env
cd /
status=0
if [ -f $m/program ]; then
  echo "--- program"
  sh $m/program
  status=$?
  [ $status = 0 ] || failed="$failed program($status)"
fi
export TOLVEX_PROGRAM_STATUS=$status
for s in $m/checks/*; do
  [ -f "$s" ] || continue
  name=${s##*/}; name=${name#??-}
  echo "--- $name"
  (sh "$s")
  rc=$?
  [ $rc = 0 ] || failed="$failed $name($rc)"
done
if [ -n "$failed" ]; then echo "tolvex-machine: failed:$failed"; result=1; else result=0; fi
if [ "$dump_kernel_log" = yes ]; then
  { echo "===== kernel log"; dmesg; } > /dev/ttyS0
fi
echo "@@tolvex-machine-status $result@@"
sync
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . -print0 | cpio --null -o -H newc -R 0:0 --quiet | gzip -1) > "$work/initrd.gz"

# ---------------------------------------------------------------- the boot
console=$work/console.log output=$work/output.log qlog=$work/qemu.log
: > "$console"; : > "$output"
firmware=()
# qboot starts the kernel at once, where SeaBIOS would first look for boot disks on every
# controller of the set.
[ -f /usr/share/qemu/qboot.rom ] && firmware=(-bios /usr/share/qemu/qboot.rom)
cmd=(qemu-system-x86_64 -machine pc -accel tcg -cpu max -smp 2 -m 1024
     -nodefaults -no-user-config -display none -vga none -no-reboot -monitor none
     "${firmware[@]}"
     -kernel "$kernel" -initrd "$work/initrd.gz"
     -append "console=ttyS0 quiet panic=-1 rdinit=/init ${TOLVEX_MACHINE_APPEND:-}"
     -serial "file:$console" -serial "file:$output"
     "${qemu_args[@]}")
printf '%q ' "${cmd[@]}" > "$work/qemu.args"; echo >> "$work/qemu.args"

begin=$(date +%s.%N)
timeout "$timeout_s" "${cmd[@]}" < /dev/null > "$qlog" 2>&1 &
qemu_pid=$!
# What the guest prints, as it prints it.
tail -n +1 -s 0.2 -f --pid=$qemu_pid "$output" 2>/dev/null | grep --line-buffered -v '^@@tolvex-machine-status' &
wait "$qemu_pid" && qemu_status=0 || qemu_status=$?
qemu_pid=""
wait
timed_out=no
[ "$qemu_status" != 124 ] || timed_out=yes
end=$(date +%s.%N)
echo "$me: guest ran $(awk "BEGIN{printf \"%.1f\", $end - $begin}") s (drive set $driveset_name)" >&2

if [ -n "$logdir" ]; then
  mkdir -p "$logdir"
  tr -d '\r' < "$console" > "$logdir/console.log"
  tr -d '\r' < "$output" > "$logdir/output.log"
  cp "$qlog" "$logdir/qemu.log"
  cp "$work/qemu.args" "$logdir/qemu.args"
  cp "$meta/expected.tsv" "$logdir/expected.tsv"
fi

status=$(tr -d '\r' < "$output" | sed -n 's/^@@tolvex-machine-status \([0-9]*\)@@$/\1/p' | tail -1)
if [ -z "$status" ]; then
  [ $timed_out = no ] || echo "$me: the guest was stopped after $timeout_s s" >&2
  [ "$qemu_status" = 0 ] || [ $timed_out = yes ] || { echo "$me: QEMU exited with status $qemu_status:" >&2; cat "$qlog" >&2; }
  if [ -s "$console" ]; then
    echo "$me: the guest did not get to the end of its checks; the console's last lines:" >&2
    tr -d '\r' < "$console" | tail -n 25 >&2
  else
    echo "$me: the guest did not get to the end of its checks; its console is empty (the kernel runs with \"quiet\": TOLVEX_MACHINE_APPEND=loglevel=7 shows more)" >&2
  fi
  exit 1
fi
exit "$status"
