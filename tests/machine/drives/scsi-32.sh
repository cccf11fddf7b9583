# shellcheck shell=bash
# 32 alike 1 GiB disks on virtio-SCSI: one of the benchmark's sets that show how the cost grows per drive.
# Sourced by guest.sh (bash); see the drive set section of README.md.
# shellcheck source=tests/machine/drives/scsi-disks.bash
. "$(dirname "${BASH_SOURCE[0]}")/scsi-disks.bash"
scsi_disks 32
