# shellcheck shell=bash disable=SC2034,SC2054,SC2154
# The odd drive set: drives whose answers are legal but unusual, each checked against the peer
# tools (smartctl, sg_inq, sg_vpd, sg_readcap, hdparm, nvme-cli) by odd_identity.test.cpp. Sourced
# by guest.sh (bash); see the drive set section of README.md.

drive_count=8
drive_modules=(ahci sd_mod sg nvme virtio_pci virtio_scsi am53c974)

qemu_args+=(
  # SATA on AHCI: IDENTIFY word 217 of 0 (QEMU's default), a reserved 0x0300 and 0xFFFF, none of
  # them a rate; the first with an all-ones world wide name and 3 TiB ([3.29 TB], not 3.30).
  -device ahci,id=ahci0
  -drive "if=none,id=ra,format=raw,file=$(image ra 3T)"
  -device "ide-hd,bus=ahci0.0,drive=ra,model=TOLVEX Odd Rate Zero,serial=ODD-RR0-31,ver=O3.1,wwn=0xffffffffffffffff"
  -drive "if=none,id=rb,format=raw,file=$(image rb 512M)"
  -device "ide-hd,bus=ahci0.1,drive=rb,model=TOLVEX Odd Reserved,serial=ODD-RR300-32,ver=O3.2,rotation_rate=768"
  -drive "if=none,id=rc,format=raw,file=$(image rc 1G)"
  -device "ide-hd,bus=ahci0.2,drive=rc,model=TOLVEX Odd All Ones,serial=ODD-RRFFFF-33,ver=O3.3,rotation_rate=65535"

  # virtio-SCSI: an 8-byte NAA 6 designator (QEMU writes any wwn as 8 bytes) on 15 TiB, a
  # reserved NAA 1 on 512 MiB, and a disk that claims no SPC version (INQUIRY version 0), of
  # which the kernel reads no VPD page.
  -device virtio-scsi-pci,id=vscsi
  -drive "if=none,id=sa,format=raw,file=$(image sa 15T)"
  -device "scsi-hd,bus=vscsi.0,scsi-id=0,lun=0,drive=sa,vendor=ODD,product=Naa Six Short,ver=O3.4,serial=ODD-NAA6-34,wwn=0x6000c500a0a0a034"
  -drive "if=none,id=sb,format=raw,file=$(image sb 512M)"
  -device "scsi-hd,bus=vscsi.0,scsi-id=1,lun=0,drive=sb,vendor=ODD,product=Naa One,ver=O3.5,serial=ODD-NAA1-35,wwn=0x1000c500a0a0a035"
  -drive "if=none,id=sc,format=raw,file=$(image sc 1G)"
  -device "scsi-hd,bus=vscsi.0,scsi-id=2,lun=0,drive=sc,vendor=ODD,product=Version Zero,ver=O3.6,serial=ODD-V0-36,scsi_version=0"

  # An AMD Am53C974 (am53c974): its Linux driver takes no command longer than 12 bytes and
  # aborts READ CAPACITY (16).
  -device am53c974,id=esp
  -drive "if=none,id=sd,format=raw,file=$(image sd 1G)"
  -device "scsi-hd,bus=esp.0,scsi-id=0,drive=sd,vendor=ODD,product=Esp Ten,ver=O3.7,serial=ODD-ESP-37"

  # NVMe: a subsystem of two controllers sharing one namespace, formatted with 8 bytes of
  # metadata a block and Type 1 protection. The kernel shows the namespace once (nvme0n1) and its
  # two controller paths as hidden disks, which the guest does not count.
  -device nvme-subsys,id=subsys0,nqn=tolvex-odd
  -device nvme,id=nvme0,serial=ODD-NVME-38,subsys=subsys0
  -device nvme,id=nvme1,serial=ODD-NVME-38,subsys=subsys0
  -drive "if=none,id=na,format=raw,file=$(image na 1G)"
  -device nvme-ns,drive=na,nsid=1,shared=on,ms=8,pi=1
)

expected <<TABLE
# id          | kname | transport   | bus  | vendor | model                | revision      | serial        | unit_serial   | size           | lbs | removable | medium
  sata-rr0    | sd    | ahci        | Sata | ATA    | TOLVEX Odd Rate Zero | O3.1          | ODD-RR0-31    | ODD-RR0-31    | 3298534883328  | 512 | 0         | 1
  sata-rr300  | sd    | ahci        | Sata | ATA    | TOLVEX Odd Reserved  | O3.2          | ODD-RR300-32  | ODD-RR300-32  | 536870912      | 512 | 0         | 1
  sata-rrffff | sd    | ahci        | Sata | ATA    | TOLVEX Odd All Ones  | O3.3          | ODD-RRFFFF-33 | ODD-RRFFFF-33 | 1073741824     | 512 | 0         | 1
  scsi-naa6   | sd    | virtio-scsi | Scsi | ODD    | Naa Six Short        | O3.4          | ODD-NAA6-34   | ODD-NAA6-34   | 16492674416640 | 512 | 0         | 1
  scsi-naa1   | sd    | virtio-scsi | Scsi | ODD    | Naa One              | O3.5          | ODD-NAA1-35   | ODD-NAA1-35   | 536870912      | 512 | 0         | 1
  scsi-v0     | sd    | virtio-scsi | Scsi | ODD    | Version Zero         | O3.6          | ODD-V0-36     | -             | 1073741824     | 512 | 0         | 1
  esp-ten     | sd    | am53c974    | Scsi | ODD    | Esp Ten              | O3.7          | ODD-ESP-37    | ODD-ESP-37    | 1073741824     | 512 | 0         | 1
  nvme-meta   | nvme  | nvme        | Nvme | NVMe   | QEMU NVMe Ctrl       | $qemu_version | ODD-NVME-38   | -             | 1057222656     | 512 | 0         | 1
TABLE
