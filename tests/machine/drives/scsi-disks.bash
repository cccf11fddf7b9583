# shellcheck shell=bash disable=SC2034,SC2054,SC2154
# For drive sets of many alike disks (the benchmark's 1, 8 and 32): scsi_disks N puts N 1 GiB
# sparse disks on one virtio-SCSI controller, each with strings and a serial of its own, and writes
# the set's table. Sourced by those sets; not a drive set itself (guest.sh and smoke.sh take *.sh).
scsi_disks() {
  local n=$1 i id
  drive_count=$n
  drive_modules=(sd_mod sg virtio_pci virtio_scsi)
  qemu_args+=(-device virtio-scsi-pci,id=vscsi)
  for ((i = 1; i <= n; i++)); do
    id=$(printf '%02d' "$i")
    qemu_args+=(
      -drive "if=none,id=disk$id,format=raw,file=$(image "disk$id" 1G)"
      -device "scsi-hd,bus=vscsi.0,scsi-id=$((i - 1)),lun=0,drive=disk$id,vendor=BENCH,product=Bench Disk $id,ver=B$id,serial=BENCH-SCSI-$id"
    )
  done
  for ((i = 1; i <= n; i++)); do
    id=$(printf '%02d' "$i")
    printf 'disk-%s | sd | virtio-scsi | Scsi | BENCH | Bench Disk %s | B%s | BENCH-SCSI-%s | BENCH-SCSI-%s | 1073741824 | 512 | 0 | 1\n' \
      "$id" "$id" "$id" "$id" "$id"
  done | expected
}
