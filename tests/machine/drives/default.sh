# shellcheck shell=bash disable=SC2034,SC2054,SC2154
# The default drive set: the five drives the existing hardware tests check, 1 GiB sparse images.
# Sourced by guest.sh (bash); see the drive set section of README.md.

drive_count=5
drive_modules=(ahci sd_mod sg nvme xhci-pci usb-storage virtio_pci virtio_scsi)

qemu_args+=(
  -device ahci,id=ahci0
  -drive "if=none,id=alpha,format=raw,file=$(image alpha 1G)"
  -device "ide-hd,bus=ahci0.0,drive=alpha,model=QEMU SATA Disk Alpha,serial=ALPHA0001,ver=A1.0"

  -drive "if=none,id=beta,format=raw,file=$(image beta 1G)"
  -device nvme,drive=beta,serial=NVME-BETA-02

  -device qemu-xhci,id=xhci
  -drive "if=none,id=usbrem,format=raw,file=$(image usbrem 1G)"
  -device usb-storage,bus=xhci.0,drive=usbrem,removable=on,serial=USBREM03
  -drive "if=none,id=usbfix,format=raw,file=$(image usbfix 1G)"
  -device usb-storage,bus=xhci.0,drive=usbfix,serial=USBFIX04

  -device virtio-scsi-pci,id=vscsi
  -drive "if=none,id=gamma,format=raw,file=$(image gamma 1G)"
  -device "scsi-hd,bus=vscsi.0,drive=gamma,vendor=ACME,product=ScsiDisk Gamma,ver=G1,serial=SCSI-GAMMA-05"
)

# What each drive was configured with, one row per block device (columns: see README.md).
# "-" is an empty field; the revision of QEMU's fixed strings is QEMU's own version or "2.5+".
expected <<TABLE
# id         | kname | transport   | bus  | vendor | model                | revision      | serial        | unit_serial   | size       | lbs | removable | medium
  sata-alpha | sd    | ahci        | Sata | ATA    | QEMU SATA Disk Alpha | A1.0          | ALPHA0001     | ALPHA0001     | 1073741824 | 512 | 0         | 1
  nvme-beta  | nvme  | nvme        | Nvme | NVMe   | QEMU NVMe Ctrl       | $qemu_version | NVME-BETA-02  | -             | 1073741824 | 512 | 0         | 1
  usb-rem    | sd    | usb-storage | Usb  | QEMU   | QEMU HARDDISK        | 2.5+          | USBREM03      | USBREM03      | 1073741824 | 512 | 1         | 1
  usb-fix    | sd    | usb-storage | Usb  | QEMU   | QEMU HARDDISK        | 2.5+          | USBFIX04      | USBFIX04      | 1073741824 | 512 | 0         | 1
  scsi-gamma | sd    | virtio-scsi | Scsi | ACME   | ScsiDisk Gamma       | G1            | SCSI-GAMMA-05 | SCSI-GAMMA-05 | 1073741824 | 512 | 0         | 1
TABLE
