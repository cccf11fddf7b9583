# shellcheck shell=bash disable=SC2034,SC2054,SC2154
# The wide drive set: one or more drives on every storage transport QEMU 7.2 emulates that the
# program may meet, each with strings of its own. Sourced by guest.sh (bash); see the drive set
# section of README.md.

drive_count=17
drive_modules=(ahci ata_piix sd_mod sr_mod sg nvme xhci-pci ehci-pci usb-storage uas
               virtio_pci virtio_scsi virtio_blk sym53c8xx megaraid_sas mptsas sdhci-pci mmc_block)

qemu_args+=(
  # SATA on AHCI: a 1 GiB solid-state disk and a 1 MiB one, smaller than one cylinder of 255
  # heads and 63 sectors (8,225,280 bytes).
  -device ahci,id=ahci0
  -drive "if=none,id=delta,format=raw,file=$(image delta 1G)"
  -device "ide-hd,bus=ahci0.0,drive=delta,model=TOLVEX SATA Delta,serial=SATA-DELTA-11,ver=D1.1,wwn=0x5000c500d0d0d011,rotation_rate=1"
  -drive "if=none,id=epsilon,format=raw,file=$(image epsilon 1M)"
  -device "ide-hd,bus=ahci0.1,drive=epsilon,model=TOLVEX Tiny Epsilon,serial=TINY-EPS-12,ver=E1.2"

  # PATA on the PIIX3 IDE controller that machine "pc" always has (ata_piix): a spinning disk
  # with 4096-byte physical sectors under 512-byte logical ones.
  -drive "if=none,id=zeta,format=raw,file=$(image zeta 1G)"
  -device "ide-hd,bus=ide.0,unit=0,drive=zeta,model=TOLVEX PATA Zeta,serial=PATA-ZETA-13,ver=Z1.3,wwn=0x5000c500a0a0a013,rotation_rate=5400,physical_block_size=4096"

  # NVMe: one controller, two namespaces, the second with 4096-byte logical blocks.
  -device nvme,id=nvme0,serial=NVME-ETA-14
  -drive "if=none,id=eta1,format=raw,file=$(image eta1 1G)"
  -device nvme-ns,bus=nvme0,drive=eta1,nsid=1,eui64=0x00a0b0c0d0e0f014,uuid=6f1a0b44-0000-4000-8000-000000000141
  -drive "if=none,id=eta2,format=raw,file=$(image eta2 512M)"
  -device nvme-ns,bus=nvme0,drive=eta2,nsid=2,logical_block_size=4096,physical_block_size=4096,eui64=0x00a0b0c0d0e0f024,uuid=6f1a0b44-0000-4000-8000-000000000142

  # USB on xHCI: a removable bulk-only stick (QEMU's own INQUIRY strings) and a UAS device with
  # a fixed and a removable LUN.
  -device qemu-xhci,id=xhci
  -drive "if=none,id=theta,format=raw,file=$(image theta 1G)"
  -device usb-storage,bus=xhci.0,drive=theta,removable=on,serial=USBREM-THETA-15
  -device usb-uas,bus=xhci.0,id=uas,serial=UAS-KAPPA-17
  -drive "if=none,id=kappa,format=raw,file=$(image kappa 1G)"
  -device "scsi-hd,bus=uas.0,scsi-id=0,lun=0,drive=kappa,vendor=KAPPA,product=UAS Fixed Kappa,ver=K1.7,serial=UAS-LUN0-KAPPA"
  -drive "if=none,id=lambda,format=raw,file=$(image lambda 1G)"
  -device "scsi-hd,bus=uas.0,scsi-id=0,lun=1,drive=lambda,removable=on,vendor=LAMBDA,product=UAS Rem Lambda,ver=L1.8,serial=UAS-LUN1-LAMBDA"

  # USB on EHCI: a fixed bulk-only disk whose LUN has strings of its own (usb-bot + scsi-hd).
  -device usb-ehci,id=ehci
  -device usb-bot,bus=ehci.0,id=bot,serial=USBBOT-IOTA-16
  -drive "if=none,id=iota,format=raw,file=$(image iota 1G)"
  -device "scsi-hd,bus=bot.0,scsi-id=0,lun=0,drive=iota,vendor=IOTA,product=BOT Fixed Iota,ver=I1.6,serial=BOT-LUN-IOTA-16"

  # virtio-SCSI: a 4Kn disk, a removable disk with no medium (a card reader's empty slot) and a
  # CD-ROM with a 2 MiB raw medium.
  -device virtio-scsi-pci,id=vscsi
  -drive "if=none,id=mu,format=raw,file=$(image mu 1G)"
  -device "scsi-hd,bus=vscsi.0,scsi-id=0,lun=0,drive=mu,logical_block_size=4096,physical_block_size=4096,vendor=MU,product=Scsi 4Kn Mu,ver=M1.9,serial=SCSI-4KN-MU-19,wwn=0x5000c500e0e0e019"
  -drive if=none,id=nu
  -device "scsi-hd,bus=vscsi.0,scsi-id=1,lun=0,drive=nu,removable=on,vendor=NU,product=Reader Nu,ver=N2.0,serial=READER-NU-20"
  -drive "if=none,id=xi,format=raw,media=cdrom,readonly=on,file=$(image xi 2M)"
  -device "scsi-cd,bus=vscsi.0,scsi-id=2,lun=0,drive=xi,vendor=XI,product=CD Xi,ver=X2.1,serial=CD-XI-21"

  # virtio-blk with a serial.
  -drive "if=none,id=omicron,format=raw,file=$(image omicron 1G)"
  -device virtio-blk-pci,drive=omicron,serial=VBLK-OMICRON-22

  # Parallel SCSI on an LSI 53C895A (sym53c8xx): a spinning disk, 4096-byte physical sectors.
  -device lsi53c895a,id=lsi
  -drive "if=none,id=pi,format=raw,file=$(image pi 1G)"
  -device "scsi-hd,bus=lsi.0,scsi-id=0,drive=pi,vendor=PI,product=LSI Disk Pi,ver=P2.3,serial=LSI-PI-23,rotation_rate=7200,physical_block_size=4096"

  # A MegaRAID SAS 1078 (megaraid_sas); Linux shows its disk as a logical drive (channel 2).
  -device megasas,id=mega
  -drive "if=none,id=rho,format=raw,file=$(image rho 1G)"
  -device "scsi-hd,bus=mega.0,scsi-id=0,drive=rho,vendor=RHO,product=MegaRAID Rho,ver=R2.4,serial=MEGA-RHO-24"

  # An LSI SAS 1068 (mptsas): a disk behind a SAS transport. mptsas skips a disk whose SAS
  # address (wwn) is 0.
  -device mptsas1068,id=sas
  -drive "if=none,id=sigma,format=raw,file=$(image sigma 1G)"
  -device "scsi-hd,bus=sas.0,scsi-id=0,drive=sigma,wwn=0x5000c500f0f0f025,vendor=SIGMA,product=SAS Disk Sigma,ver=S2.5,serial=SAS-SIGMA-25"

  # An SD card on an SDHCI controller; QEMU gives every card the same CID.
  -device sdhci-pci,id=sdhci
  -drive "if=none,id=tau,format=raw,file=$(image tau 1G)"
  -device sd-card,drive=tau
)

expected <<TABLE
# id           | kname  | transport    | bus  | vendor | model               | revision      | serial          | unit_serial     | size       | lbs  | removable | medium
  sata-delta   | sd     | ahci         | Sata | ATA    | TOLVEX SATA Delta   | D1.1          | SATA-DELTA-11   | SATA-DELTA-11   | 1073741824 | 512  | 0         | 1
  sata-tiny    | sd     | ahci         | Sata | ATA    | TOLVEX Tiny Epsilon | E1.2          | TINY-EPS-12     | TINY-EPS-12     | 1048576    | 512  | 0         | 1
  pata-zeta    | sd     | ata_piix     | Ata  | ATA    | TOLVEX PATA Zeta    | Z1.3          | PATA-ZETA-13    | PATA-ZETA-13    | 1073741824 | 512  | 0         | 1
  nvme-eta-1   | nvme   | nvme         | Nvme | NVMe   | QEMU NVMe Ctrl      | $qemu_version | NVME-ETA-14     | -               | 1073741824 | 512  | 0         | 1
  nvme-eta-2   | nvme   | nvme         | Nvme | NVMe   | QEMU NVMe Ctrl      | $qemu_version | NVME-ETA-14     | -               | 536870912  | 4096 | 0         | 1
  usb-theta    | sd     | usb-storage  | Usb  | QEMU   | QEMU HARDDISK       | 2.5+          | USBREM-THETA-15 | USBREM-THETA-15 | 1073741824 | 512  | 1         | 1
  uas-kappa    | sd     | uas          | Usb  | KAPPA  | UAS Fixed Kappa     | K1.7          | UAS-KAPPA-17    | UAS-LUN0-KAPPA  | 1073741824 | 512  | 0         | 1
  uas-lambda   | sd     | uas          | Usb  | LAMBDA | UAS Rem Lambda      | L1.8          | UAS-KAPPA-17    | UAS-LUN1-LAMBDA | 1073741824 | 512  | 1         | 1
  bot-iota     | sd     | usb-storage  | Usb  | IOTA   | BOT Fixed Iota      | I1.6          | USBBOT-IOTA-16  | BOT-LUN-IOTA-16 | 1073741824 | 512  | 0         | 1
  scsi-mu      | sd     | virtio-scsi  | Scsi | MU     | Scsi 4Kn Mu         | M1.9          | SCSI-4KN-MU-19  | SCSI-4KN-MU-19  | 1073741824 | 4096 | 0         | 1
  scsi-nu      | sd     | virtio-scsi  | Scsi | NU     | Reader Nu           | N2.0          | READER-NU-20    | READER-NU-20    | 0          | 512  | 1         | 0
  cd-xi        | sr     | virtio-scsi  | Scsi | XI     | CD Xi               | X2.1          | CD-XI-21        | CD-XI-21        | 2097152    | 2048 | 1         | 1
  vblk-omicron | vd     | virtio-blk   | Scsi | -      | -                   | -             | VBLK-OMICRON-22 | -               | 1073741824 | 512  | 0         | 1
  lsi-pi       | sd     | sym53c8xx    | Scsi | PI     | LSI Disk Pi         | P2.3          | LSI-PI-23       | LSI-PI-23       | 1073741824 | 512  | 0         | 1
  mega-rho     | sd     | megaraid_sas | RAID | RHO    | MegaRAID Rho        | R2.4          | MEGA-RHO-24     | MEGA-RHO-24     | 1073741824 | 512  | 0         | 1
  sas-sigma    | sd     | mptsas       | Sas  | SIGMA  | SAS Disk Sigma      | S2.5          | SAS-SIGMA-25    | SAS-SIGMA-25    | 1073741824 | 512  | 0         | 1
  sd-tau       | mmcblk | sdhci        | Sd   | -      | QEMU!               | -             | 0xdeadbeef      | -               | 1073741824 | 512  | 0         | 1
TABLE
