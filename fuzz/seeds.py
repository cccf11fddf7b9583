#!/usr/bin/env python3
"""Writes the seeds of every fuzz target into fuzz/corpus/<target>/.

Each seed is a readable case (a SATA disk, a USB bridge, a record with a bad field) written in the
field order the target reads (fuzz/fuzz_input.h: little-endian, 16-bit lengths before byte
strings). Run it again after changing what a target reads: python3 fuzz/seeds.py
"""
import json
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent


# --- the fields of fuzz/fuzz_input.h -------------------------------------------------------------
def u8(v): return struct.pack("<B", v & 0xFF)
def u16(v): return struct.pack("<H", v & 0xFFFF)
def u32(v): return struct.pack("<I", v & 0xFFFFFFFF)
def u64(v): return struct.pack("<Q", v & 0xFFFFFFFFFFFFFFFF)
def blob(b): return u16(len(b)) + bytes(b)
def text(s): return blob(s.encode("latin-1") if isinstance(s, str) else s)
def utf16(s): return blob(s.encode("utf-16-le", "surrogatepass"))


# --- what a drive sends ----------------------------------------------------------------------------
def ata_string(s, length):
    s = s.ljust(length)[:length].encode("latin-1")
    return bytes(b for i in range(0, length, 2) for b in (s[i + 1], s[i]))


def identify(model, serial, firmware):
    data = bytearray(512)
    data[0] = 0x40
    data[20:40] = ata_string(serial.rjust(20), 20)
    data[46:54] = ata_string(firmware, 8)
    data[54:94] = ata_string(model, 40)
    return bytes(data)


def inquiry(vendor, product, revision):
    data = bytearray(36)
    data[2], data[3], data[4] = 0x06, 0x02, 31
    data[8:16] = vendor.ljust(8)[:8].encode("latin-1")
    data[16:32] = product.ljust(16)[:16].encode("latin-1")
    data[32:36] = revision.ljust(4)[:4].encode("latin-1")
    return bytes(data)


# --- scripted drives (fuzz/scripted_answers.cpp) -----------------------------------------------------
GOOD, STATUS, SENSE, TRANSPORT, SYSTEM = range(5)
CODE, BUILT, MORE = 8, 16, 32


def geometry(cylinders, tracks, sectors, bytes_per_sector, media=12, complete=1):
    return u64(cylinders) + u32(tracks) + u32(sectors) + u32(bytes_per_sector) + u32(media) + u8(complete)


def descriptor(bus, removable, vendor, product, revision, serial):
    fields = b"".join(u8(0) if s is None else u8(1) + text(s) for s in (vendor, product, revision, serial))
    return u32(bus) + u8(removable) + fields


def kind_of(category, error, built, more):
    return category | (CODE if error is not None else 0) | (BUILT if built is not None else 0) | \
        (MORE if more is not None else 0)


def scsi_answer(category=GOOD, error=None, status=0, sense=b"", raw=b"", built=None, count=None):
    out = u8(kind_of(category, error, built, count))
    if error is not None: out += u32(error)
    if count is not None: out += u32(count)
    return out + u8(status) + blob(sense) + (built if built is not None else blob(raw))


def ata_answer(category=GOOD, error=None, registers=None, raw=b"", built=None):
    out = u8(kind_of(category, error, built, registers))
    if error is not None: out += u32(error)
    if registers is not None: out += bytes(registers)
    return out + (built if built is not None else blob(raw))


def nvme_answer(category=GOOD, error=None, namespace=None, completion=0, status=0, raw=b""):
    out = u8(kind_of(category, error, None, namespace))
    if error is not None: out += u32(error)
    if namespace is not None: out += u32(namespace)
    return out + u32(completion) + u16(status) + blob(raw)


def built_identify(model, serial, firmware): return text(model) + text(serial) + text(firmware)
def built_inquiry(vendor, product, revision): return text(vendor) + text(product) + text(revision)
def built_page(body): return blob(body)


def drive(open_error=None, geom=None, desc=None, number=None, smart=None, sat=None, inq=None,
          close_fails=False, vpd=None, capacity=None, controller=None, namespace=None, unsupported=1):
    present = 0
    body = b""
    if open_error is not None:
        present |= 0x01
        body += u32(open_error)
    for bit, part in ((0x02, geom), (0x04, desc), (0x08, None if number is None else u32(number)),
                      (0x10, smart), (0x20, sat), (0x40, inq)):
        if part is not None:
            present |= bit
            body += part
    if close_fails: present |= 0x80
    identity = 0
    tail = b""
    vpd = vpd or {}
    capacity = None if capacity is None else capacity[0] + capacity[1]  # READ CAPACITY (16), then (10)
    for bit, part in ((0x01, vpd.get(0x00)), (0x02, vpd.get(0x80)), (0x04, vpd.get(0x83)), (0x08, vpd.get(0xB1)),
                      (0x10, vpd.get(0xB2)), (0x20, capacity), (0x40, controller), (0x80, namespace)):
        if part is not None:
            identity |= bit
            tail += part
    return u8(present) + body + u8(identity) + tail + u32(unsupported)


def messages(*pairs):
    return u8(len(pairs)) + b"".join(u32(code) + text(t) for code, t in pairs)


def sata_disk(model="Example SSD 870 QVO 1TB", serial="S5VSNG0N123", firmware="SVQ02B6Q", number=0, **identity):
    return drive(geom=geometry(121601, 255, 63, 512),
                 desc=descriptor(11, 0, None, model, firmware, serial),
                 number=number, smart=ata_answer(built=built_identify(model, serial, firmware)),
                 sat=scsi_answer(raw=identify(model, serial, firmware)),
                 inq=scsi_answer(built=built_inquiry("ATA", model[:16], firmware[:4])), **identity)


def usb_disk(removable, vendor="SanDisk", product="Cruzer Blade", revision="1.00", serial="4C530001230"):
    return drive(geom=geometry(1946, 255, 63, 512),
                 desc=descriptor(7, removable, vendor, product, revision, serial),
                 number=1, sat=scsi_answer(SYSTEM, error=1),
                 inq=scsi_answer(built=built_inquiry(vendor, product, revision)))


def vpd_page(code, body):
    return bytes([0, code, len(body) >> 8, len(body) & 0xFF]) + bytes(body)


def report_seeds():
    identity_pages = {0x00: scsi_answer(built=built_page(bytes([0x00, 0x80, 0x83, 0xB1, 0xB2]))),
                      0x80: scsi_answer(built=built_page(b"S5VSNG0N123")),
                      0x83: scsi_answer(raw=vpd_page(0x83, [0x01, 0x03, 0x00, 0x08, 0x50, 0, 0x0c, 0x50, 1, 2, 3, 4])),
                      0xB1: scsi_answer(SENSE, status=2, sense=bytes([0x70, 0, 5, 0, 0, 0, 0, 10] + [0] * 4 + [0x24, 0])),
                      0xB2: scsi_answer(raw=vpd_page(0xB2, [0, 0, 0, 0]), count=0xFFFFFFFF)}
    return {
        "sata": u8(0) + sata_disk() + messages() + u8(0) + u8(1),
        "sata-identity": u8(0) + sata_disk(vpd=identity_pages, capacity=(scsi_answer(raw=bytes(range(32)), count=12),
                                                                          scsi_answer(raw=bytes(8)))) +
            messages() + u8(1) + u8(1),
        "usb-removable": u8(0) + usb_disk(1) + messages() + u8(0) + u8(1),
        "usb-fixed-bridge-answers-ata": u8(0) + drive(
            geom=geometry(1946, 255, 63, 512),
            desc=descriptor(7, 0, "JMicron", "Generic", "0508", "0123456789AB"),
            number=1, sat=scsi_answer(raw=identify("Example HDD", "WD-123", "01.01A01")),
            inq=scsi_answer(built=built_inquiry("JMicron", "Generic", "0508"))) + messages() + u8(0) + u8(1),
        "open-denied": u8(0) + drive(open_error=5) + messages((5, "Access is denied.\r\n")) + u8(0) + u8(1),
        "odd-answers": u8(0) + drive(
            geom=geometry(10, 255, 63, 512, complete=0),
            desc=descriptor(0x1FF, 0, "", "\0ABC", None, "\xff" * 600),
            number=256, smart=ata_answer(raw=b"\0\2", registers=[0x50, 1, 2, 3, 4, 0xA0, 0xEC]),
            sat=scsi_answer(SENSE, status=2, raw=b"\1\2\3", sense=bytes(96)), inq=scsi_answer(STATUS, status=8, raw=bytes(96)),
            close_fails=True) + messages() + u8(0) + u8(1),
        "device-number-beyond-a-byte": u8(0) + drive(
            geom=geometry(0x7FFFFFFFFFFFFFFF, 255, 63, 4096),
            desc=descriptor(17, 0, "NVMe", "Example NVMe", "4B2Q", "S6Z2"),
            number=0xFFFFFFFF, smart=ata_answer(built=built_identify("x", "y", "z")),
            sat=scsi_answer(TRANSPORT, error=0x45D, raw=bytes(512)), inq=scsi_answer(SENSE, status=0x02, raw=b""),
            controller=nvme_answer(raw=bytes(range(256)) * 16, namespace=1),
            namespace=nvme_answer(TRANSPORT, raw=bytes(100))) + messages() + u8(1) + u8(1),
        "three-drives-last-fails": u8(2) + sata_disk() + usb_disk(1) + drive(open_error=21) +
            messages((21, "The device is not ready.\r\n")) + u8(0) + u8(3),
    }


# --- Linux calls (fuzz/linux_requests.fuzz.cpp) ---------------------------------------------------
NVME, SDA, SDB, VDA = 0, 1, 2, 3
SCSI, ATA, NVME_ADMIN, GEOMETRY, DESCRIPTOR, NUMBER, MESSAGE = range(7)
LIST = 1

INQUIRY_CDB = [0x12, 0, 0, 0, 192, 0]
ATA12_CDB = [0xA1, 4 << 1, 0x0E, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0]
IDENTIFY_REGISTERS = [0, 1, 1, 0, 0, 0xA0, 0xEC]


def kernel(result=0, status=0, host=None, driver=None, resid=None, sense_written=0, sense=b"", data=b""):
    transport = (1 if host is not None else 0) | (2 if driver is not None else 0) | (4 if resid is not None else 0)
    out = u8(result) + u8(transport) + u8(status)
    if host is not None: out += u16(host)
    if driver is not None: out += u16(driver)
    if resid is not None: out += u32(resid)
    return out + u8(sense_written) + sense.ljust(32, b"\0")[:32] + blob(data)


def call(index, kind, fields, answers, flags=0):
    return u8(index) + u8(flags | kind << 1) + fields + u8(len(answers) - 1) + b"".join(answers)


def scsi(cdb, length, timeout=2):
    return u8(len(cdb)) + bytes(cdb) + u16(length) + u32(timeout)


def ata(registers=IDENTIFY_REGISTERS, previous=None, non_data=False, blocks=1):
    flags = (1 if previous else 0) | (2 if non_data else 0)
    return bytes(registers) + u8(flags) + (bytes(previous) if previous else b"") + u8(blocks) + u8(0)


def nvme(cns, opcode=6, namespace=None, length=4096):
    choice = (u8(0) if cns == 0 else u8(1)) if namespace is None else u8(2) + u32(namespace)
    return u8(opcode) + choice + u32(cns) + u32(0) * 5 + u16(length)


SMART_READ_DATA = [0xD0, 1, 0, 0x4F, 0xC2, 0xA0, 0xB0]
RETURN_STATUS = [0xDA, 0, 0, 0x4F, 0xC2, 0xA0, 0xB0]
CHECK_POWER_MODE = [0, 0, 0, 0, 0, 0xA0, 0xE5]
CHECK_POWER_MODE_16 = [0x85, 3 << 1, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0xE5, 0]
RETURN_STATUS_12 = [0xA1, 3 << 1, 0x20, 0xDA, 0, 0, 0x4F, 0xC2, 0xA0, 0xB0, 0, 0]
ILLEGAL_REQUEST = b"\x70\x00\x05" + b"\0" * 4 + b"\x0a" + b"\0" * 4 + b"\x20\x00"
# RECOVERED ERROR, ATA PASS-THROUGH INFORMATION AVAILABLE, in fixed format: error, status, device
# and count in the information field, LBA low, mid and high in the command-specific one.
FIXED_REGISTERS = b"\x70\x00\x01\x00\x50\xa0\x00\x0a\x00\x00\x4f\xc2\x00\x1d\x00\x00\x00\x00"


def ata_sense(key=0x01, asc=0x00, ascq=0x1D, error=0, count=0, mid=0x4F, high=0xC2, status=0x50):
    """Descriptor-format sense with the ATA Status Return descriptor, as libata writes it."""
    return (bytes([0x72, key, asc, ascq, 0, 0, 0, 14]) +
            bytes([0x09, 0x0C, 0, error, 0, count, 0, 0, 0, mid, 0, high, 0xA0, status]))


def linux_seeds():
    illegal_request = ILLEGAL_REQUEST
    ident = identify("Example SSD", "S5VS", "SVQ0")
    return {
        "inquiry": call(SDA, SCSI, scsi(INQUIRY_CDB, 192), [kernel(resid=156, data=inquiry("ACME", "ScsiDisk Gamma", "G1"))]),
        "ata12-identify": call(SDB, SCSI, scsi(ATA12_CDB, 512), [kernel(resid=0, data=ident)]),
        "check-condition": call(SDA, SCSI, scsi(INQUIRY_CDB, 192),
                                [kernel(status=2, driver=8, sense_written=18, sense=illegal_request, resid=192)]),
        "transport-timeout": call(SDA, SCSI, scsi(INQUIRY_CDB, 192, timeout=100000), [kernel(host=3)]),
        "write-refused": call(SDA, SCSI, scsi([0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0], 512), [kernel()]),
        "inquiry-on-a-list-handle": call(SDA, SCSI, scsi(INQUIRY_CDB, 192), [kernel()], LIST),
        "ata-identify": call(SDB, ATA, ata(), [kernel(data=ident)]),
        "ata-falls-back-to-12": call(SDB, ATA, ata(), [kernel(status=2, driver=8, sense_written=18, sense=illegal_request),
                                                        kernel(data=ident)]),
        "ata-smart-read-data": call(SDB, ATA, ata(SMART_READ_DATA), [kernel(data=bytes(range(256)) * 2)]),
        "ata-smart-read-aborted": call(SDB, ATA, ata(SMART_READ_DATA),
                                       [kernel(status=2, driver=8, sense_written=22,
                                               sense=ata_sense(0x0B, 0, 0, error=0x04, status=0x51))]),
        "ata-check-power-mode-standby": call(SDB, ATA, ata(CHECK_POWER_MODE, non_data=True, blocks=0),
                                             [kernel(status=2, driver=8, sense_written=22, sense=ata_sense(count=0))]),
        "ata-return-status-exceeded": call(SDB, ATA, ata(RETURN_STATUS, non_data=True, blocks=0),
                                           [kernel(status=2, driver=8, sense_written=22,
                                                   sense=ata_sense(mid=0xF4, high=0x2C))]),
        "ata-return-status-fixed-sense": call(SDB, ATA, ata(RETURN_STATUS, non_data=True, blocks=0),
                                              [kernel(status=2, driver=8, sense_written=18, sense=FIXED_REGISTERS)]),
        "ata-read-log-ext": call(SDB, ATA, ata([0, 1, 0x04, 0x01, 0, 0xA0, 0x2F], previous=[0] * 7),
                                 [kernel(resid=0, data=b"\x01\x00\x01\x00" + b"\0" * 508)]),
        "ata-read-log-ext-only-in-16": call(SDB, ATA, ata([0, 1, 0x04, 0x05, 0, 0xA0, 0x2F], previous=[0] * 7),
                                                [kernel(status=2, driver=8, sense_written=18, sense=ILLEGAL_REQUEST)]),
        # Flags 4: a template (RETURN STATUS, the fourth), its count changed to 1.
        "ata-picked-and-changed": call(SDB, ATA, bytes(7) + u8(4) + u8(3) + u8(1) + u8(0x01) + u8(0), [kernel()]),
        "sat16-check-power-mode": call(SDB, SCSI, scsi(CHECK_POWER_MODE_16, 0),
                                       [kernel(status=2, driver=8, sense_written=22, sense=ata_sense(count=0xFF))]),
        "sat12-return-status": call(SDA, SCSI, scsi(RETURN_STATUS_12, 0), [kernel(status=2, driver=8, sense_written=18,
                                                                                  sense=ILLEGAL_REQUEST)]),
        "log-sense-temperature": call(SDA, SCSI, scsi([0x4D, 0, 0x4D, 0, 0, 0, 0, 0x01, 0x00, 0], 256),
                                      [kernel(resid=242, data=b"\x0d\x00\x00\x0c\x00\x00\x03\x02\x00\x1f"
                                                              b"\x00\x01\x03\x02\x00\x46")]),
        "request-sense": call(SDB, SCSI, scsi([0x03, 0, 0, 0, 252, 0], 252),
                              [kernel(resid=234, data=b"\x70\x00\x00\x00\x00\x00\x00\x0a" + b"\0" * 10)]),
        # A length byte from 0xE0: a picked command, here with a byte changed.
        "scsi-picked-and-changed": call(SDA, SCSI, u8(0xE0) + u8(12) + u8(2) + u8(0x01) + u32(2), [kernel()]),
        "ata-48-bit-refused": call(SDB, ATA, ata(previous=[0] * 7), [kernel()]),
        "ata-on-nvme": call(NVME, ATA, ata(), [kernel()]),
        "nvme-inquiry": call(NVME, SCSI, scsi(INQUIRY_CDB, 96), [kernel()]),
        "nvme-inquiry-no-data": call(NVME, SCSI, scsi(INQUIRY_CDB, 0), [kernel()]),
        "nvme-vital-product-page": call(NVME, SCSI, scsi([0x12, 1, 0x80, 0, 96, 0], 96), [kernel()]),
        "virtio-blk-refuses": call(VDA, SCSI, scsi(INQUIRY_CDB, 192), [kernel()]),
        "vital-product-page": call(SDA, SCSI, scsi([0x12, 1, 0x83, 0, 255, 0], 255),
                                   [kernel(data=b"\x00\x83\x00\x0c\x01\x03\x00\x08\x50\x00\x0c\x50\x01\x02\x03\x04")]),
        "read-capacity-16": call(SDA, SCSI, scsi([0x9E, 0x10] + [0] * 11 + [32, 0, 0], 32),
                                 [kernel(data=u64(2097151) + u32(512) + b"\x00\x03\x80")]),
        "nvme-identify-controller": call(NVME, NVME_ADMIN, nvme(1), [kernel()]),
        "nvme-identify-namespace": call(NVME, NVME_ADMIN, nvme(0), [kernel(resid=1), kernel()]),
        "nvme-identify-without-the-right": call(NVME, NVME_ADMIN, nvme(0), [kernel(result=0xC0 | 12)], LIST),
        "nvme-identify-status": call(NVME, NVME_ADMIN, nvme(1), [kernel(status=0x02)]),
        "nvme-another-namespace": call(NVME, NVME_ADMIN, nvme(0, namespace=2), [kernel()]),
        "nvme-format-refused": call(NVME, NVME_ADMIN, nvme(0, opcode=0x80), [kernel()]),
        "nvme-health-log": call(NVME, NVME_ADMIN, nvme(0x007F8002, opcode=2, namespace=0xFFFFFFFF, length=512),
                                [kernel(data=b"\x00\x3c\x01\x64\x0a\x00")]),
        "nvme-health-log-denied": call(NVME, NVME_ADMIN, nvme(0x007F8002, opcode=2, namespace=0xFFFFFFFF, length=512),
                                       [kernel(result=0xC0 | 12)]),
        "nvme-health-log-status": call(NVME, NVME_ADMIN, nvme(0x007F8002, opcode=2, namespace=0xFFFFFFFF, length=512),
                                       [kernel(status=0x09)]),
        # Opcode 0xFF: a picked command, here the health log with its RAE bit cleared.
        "nvme-picked-and-changed": call(NVME, NVME_ADMIN, u8(0xFF) + u8(2) + u8(2) + u32(0x8000), [kernel()]),
        "geometry": call(SDB, GEOMETRY, b"", [kernel()]),
        "descriptor": call(SDA, DESCRIPTOR, b"", [kernel()], LIST),
        "device-number": call(VDA, NUMBER, b"", [kernel()]),
        "message": call(SDA, MESSAGE, u32(21), [kernel()]),
    }


# --- sysfs attributes (fuzz/sysfs_identity.fuzz.cpp) ----------------------------------------------
DISKS = ["sda", "sdb", "sdc", "nvme0n1", "vda", "mmcblk0", "loop0"]
DEVICES = ["sata", "usb", "scsi"]
DEVICE_FILES = ["inquiry", "vendor", "model", "rev", "vpd_pg80", "vpd_pg89"]
ATTRIBUTES = ([f"{d}/{f}" for d in DISKS for f in ("size", "removable", "ro")] +
              [f"{d}/{f}" for d in DEVICES for f in DEVICE_FILES] +
              ["sata_spd", "ata_id", "usb/idVendor", "usb/serial", "nvme/model", "nvme/serial",
               "nvme/firmware_rev", "vda/serial", "mmc/type", "mmc/name", "mmc/serial", "loop0/backing_file"])
AS_IS, REPEATED, MISSING, DIRECTORY = range(4)


def edit(name, mode, content=b"", count=0):
    out = u8(ATTRIBUTES.index(name)) + u8(mode)
    if mode == AS_IS: out += text(content)
    if mode == REPEATED: out += text(content) + u16(count)
    return out


def sysfs(edits, names=()):
    return u8(len(edits)) + b"".join(edits) + u8(len(names)) + b"".join(text(n) for n in names)


def hex_words(data):
    words = [data[i] | data[i + 1] << 8 for i in range(0, 512, 2)]
    return ("\n".join(" ".join(f"{w:04x}" for w in words[i:i + 8]) for i in range(0, 256, 8)) + "\n").encode()


def serial_page(serial):
    return bytes([0, 0x80, 0, len(serial)]) + serial


def sysfs_seeds():
    ident = identify("Example SSD 870 QVO 1TB with a long name", "S5VSNG0N123", "SVQ02B6Q")
    return {
        "sata-vpd-page": sysfs([edit("sata/vpd_pg89", AS_IS, b"\0\x89" + b"\0" * 58 + ident),
                                edit("sata/inquiry", AS_IS, inquiry("ATA", "Example SSD 870", "2B6Q"))]),
        "sata-older-kernel": sysfs([edit("ata_id", AS_IS, hex_words(ident)),
                                    edit("sata_spd", AS_IS, b"<unknown>\n")]),
        "usb": sysfs([edit("usb/inquiry", AS_IS, inquiry("SanDisk", "Cruzer Blade", "1.00")),
                      edit("usb/serial", AS_IS, b"4C530001230\n"), edit("sdb/removable", AS_IS, b"1\n")]),
        "scsi": sysfs([edit("scsi/inquiry", AS_IS, inquiry("ACME", "ScsiDisk Gamma", "G1")),
                       edit("scsi/vpd_pg80", AS_IS, serial_page(b"SCSI-GAMMA-05"))]),
        "nvme-mmc-virtio": sysfs([edit("nvme/model", AS_IS, b"Example NVMe 990 PRO 2TB        \n"),
                                  edit("nvme/serial", AS_IS, b"S6Z2NJ0W123456      \n"),
                                  edit("nvme/firmware_rev", AS_IS, b"4B2QJXD7\n"),
                                  edit("mmc/type", AS_IS, b"SD\n"), edit("mmc/name", AS_IS, b"SD32G\n"),
                                  edit("mmc/serial", AS_IS, b"0x1234abcd\n"),
                                  edit("vda/serial", AS_IS, b"VIRTIO-SERIAL-1\n")]),
        "size-negative": sysfs([edit("sda/size", AS_IS, b"-1\n")]),
        "size-wraps": sysfs([edit("sdc/size", AS_IS, b"36028797018963968\n"),
                             edit("nvme0n1/size", AS_IS, b"99999999999999999999\n")]),
        "size-odd": sysfs([edit("sdb/size", AS_IS, b" +12\n"), edit("vda/size", AS_IS, b"12 \n"),
                           edit("mmcblk0/size", AS_IS, b"0x10\n"), edit("loop0/size", MISSING)]),
        "not-utf8-and-long": sysfs([edit("scsi/vendor", AS_IS, b"\xff\xfe\x1b[31m\n"),
                                    edit("scsi/model", REPEATED, b"A\xc2\x9b", 3000),
                                    edit("scsi/rev", AS_IS, b"\0\0\0\0"),
                                    edit("nvme/model", REPEATED, b" ", 4000)]),
        "missing-and-directories": sysfs([edit("sata/inquiry", DIRECTORY), edit("scsi/inquiry", DIRECTORY),
                                          edit("usb/idVendor", MISSING), edit("sda/removable", DIRECTORY),
                                          edit("loop0/backing_file", MISSING)]),
        "serial-page-longer-than-sent": sysfs([edit("scsi/vpd_pg80", AS_IS, b"\0\x80\xff\xffSHORT"),
                                               edit("sata/vpd_pg89", AS_IS, b"\0\x89" + b"\0" * 100)]),
        "ata-words-odd": sysfs([edit("ata_id", AS_IS, b"ffff " * 255 + b"fffff\n"),
                                edit("sata_spd", AS_IS, b"3.0 Gbps\n")]),
        "names": sysfs([], ["sdaa", "nvme10n1"]) ,
        "names-odd": sysfs([], ["nvme0n", "sd0"]),
    }


# --- terminal output (fuzz/terminal_output.fuzz.cpp) ----------------------------------------------
def program(drives, command, message_pairs=(), facts=3, true_size=1000204886016, kernel_name=b"sda", drive_index=0):
    commands = [(), ("--all",), ("--json",), ("--all", "--json"), ("--drive",), ("--drive", "--json")]
    return (u8(2) + u8(len(drives)) + b"".join(drives) + messages(*message_pairs) + u8(facts) +
            u64(true_size) + text(kernel_name) + u8(drive_index) + u8(commands.index(command)))


def terminal_seeds():
    hostile = "Model\x1b]0;title\x07\x1b[31m\x7f\x9b2J\u0085end"
    return {
        "visible-controls": u8(0) + utf16("A\x00B\x1b[2J\r\n\x7f\x9b\u009f\u00a0\u2028\ud800Z\r"),
        "json-bytes": u8(1) + text(b"\xc2\x9b\x7f\x1b\xff\xfe\"\\") + utf16("\u0085\u009f\ud800\x01") + u64(2**64 - 1),
        "list": program([sata_disk(), usb_disk(1)], ()),
        "all-hostile-strings": program([sata_disk(model=hostile, serial="\x1b[0m", firmware="\x9b\x9b")], ("--all",)),
        "all-json": program([sata_disk(), usb_disk(0)], ("--all", "--json"), kernel_name=b"\x1b[1m\xff"),
        "drive-open-fails": program([drive(open_error=5)], ("--drive", "--json"),
                                    [(5, b"Access\x1b[5m is\r\ndenied.\x85\r\n")]),
        "drive-json-identity": program([sata_disk(vpd={0x00: scsi_answer(built=built_page(bytes([0x00, 0x80]))),
                                                        0x80: scsi_answer(built=built_page(b"\x1b[2JSN\x9b"))},
                                                   capacity=(scsi_answer(SENSE, status=2, sense=bytes([0x70, 0, 5] + [0] * 9 + [0x20, 0])),
                                                             scsi_answer(raw=bytes([0, 0x1F, 0xFF, 0xFF, 0, 0, 2, 0]))))],
                                       ("--drive", "--json")),
        "list-fails": program([sata_disk(), drive(open_error=21)], ("--json",),
                              [(21, b"not\x07ready\r\n")]),
        "no-drives": program([], ("--all",)),
    }


# --- capture files (fuzz/capture_file.fuzz.cpp): the text itself --------------------------------
FIXTURES = HERE.parent / "backends" / "capture" / "fixtures"


def capture_seeds():
    # The old format's records (format1/), and the same transports recorded in typed calls with the
    # health's answers.
    seeds = {name: (FIXTURES / "format1" / f"{name}.capture.json").read_bytes()
             for name in ("bot-iota", "uas-kappa", "vblk-omicron", "nvme-eta-1", "scsi-mu", "sata-delta", "sd-tau")}
    for name in ("sata-delta", "nvme-eta-1", "uas-kappa"):
        seeds[f"health-{name}"] = (FIXTURES / f"{name}.capture.json").read_bytes()
    # The same answers under a 64-bit header: 44-byte pass-through heads where the header promises
    # 56, refused when the file is read rather than failing later as a missing answer (version 1
    # alone has widths).
    seeds["sata-delta-64"] = seeds["sata-delta"].replace(b'"passThroughBits": 32', b'"passThroughBits": 64')
    seeds["other-version"] = b'{"format": "tolvex-capture", "version": 2}'
    seeds["not-json"] = b'{"format": "tolvex-capture", "calls": [\x00'
    # The shapes a hostile capture takes: many drives whose every request lacks its answer (each
    # one named once: a replay that searches its list of missing requests slows down with the
    # square), a number of many digits, a string of many bytes, and more elements than a capture
    # may hold, each just past or just inside a limit of capture_file.h.
    head = (b'{"format": "tolvex-capture", "version": 1, "program": {"name": "tolvex", "version": "1"}, '
            b'"platform": {"system": "linux", "processBits": 64, "passThroughBits": %d}, "date": "", '
            b'"anonymized": false, ')
    tail = b', "ansiToText": [], "ansiFromText": [], "numbers": [], "facts": []}\n'
    opens = b",".join(b'{"call": "CreateFileA", "path": "\\\\\\\\.\\\\PHYSICALDRIVE%d", "access": "0x00000000", '
                      b'"share": "0x00000003", "disposition": 3, "flags": "0x00000000", "handle": %d, "lastError": 0}'
                      % (i, 64 + i) for i in range(2000))
    seeds["unanswered-drives"] = head % 32 + b'"calls": [' + opens + b"]" + tail
    seeds["long-number"] = head % 32 + b'"calls": [{"call": "CloseHandle", "handle": ' + b"9" * 4096 + b"}]" + tail
    seeds["long-string"] = head % 32 + b'"calls": [{"call": "' + b"A" * 65536 + b'"}]' + tail
    seeds["empty-objects"] = head % 32 + b'"calls": [' + b",".join([b"{}"] * 200001) + b"]" + tail
    # One open of a path and many requests on its handle that differ only in their output length
    # (a replay that keys each request by a copy of the path costs the path's length for each),
    # with a path longer than any drive's, at the limit, and one wide path of 256 KiB alone.
    for name, path in (("long-path-requests", b"A" * 32768), ("path-at-the-limit-requests", b"A" * 260)):
        requests = b",".join(b'{"call": "DeviceIoControl", "handle": 64, "controlCode": "0x00070000", "input": null, '
                             b'"inLength": 0, "outLength": %d, "ok": true, "output": "%02x", "bytesReturned": 1, '
                             b'"lastError": 0}' % (24 + i, i & 0xFF) for i in range(2000))
        seeds[name] = (head % 32 + b'"calls": [' + capture_open(b"CreateFileA", path) + b"," + requests +
                       b',{"call": "CloseHandle", "handle": 64, "ok": true, "lastError": 0}]' + tail)
    seeds["long-wide-path"] = head % 32 + b'"calls": [' + capture_open(b"CreateFileW", b"A" * (256 << 10)) + b"]" + tail
    # Device identification pages of 3,000 designators that share a prefix, and an answer of the
    # prefix over and over (an anonymiser that compares every designator at every place the
    # prefix stands slows down with their product).
    calls = [capture_open(b"CreateFileA", b"\\\\\\\\.\\\\PHYSICALDRIVE0")]
    for p in range(200):
        ids = b"".join(designator(2, 0, 0, b"PFX-%08d" % (p * 15 + d)) for d in range(15))
        page = vpd(0x83, ids)
        request = spt([0x12, 1, 0x83, 0, 255, 0], 255)
        answer = request[:24] + struct.pack("<I", len(page)) + request[28:] + bytes(32) + page
        calls.append(capture_io(0x4D004, request, 588, answer))
    calls.append(capture_io(0x70000, None, 1 << 16, b"PFX-" * (1 << 14)))
    seeds["designators-sharing-a-prefix"] = head % 32 + b'"calls": [' + b",".join(calls) + b"]" + tail
    seeds.update(typed_capture_seeds())
    return seeds


def capture_open(kind, path):
    return (b'{"call": "%s", "path": "%s", "access": "0x00000000", "share": "0x00000003", "disposition": 3, '
            b'"flags": "0x00000000", "handle": 64, "lastError": 0}' % (kind, path))


def capture_io(code, request, out_length, answer):
    return (b'{"call": "DeviceIoControl", "handle": 64, "controlCode": "0x%08X", "input": %s, "inLength": %d, '
            b'"outLength": %d, "ok": true, "output": "%s", "bytesReturned": %d, "lastError": 0}' %
            (code, b"null" if request is None else b'"' + request.hex().encode() + b'"',
             0 if request is None else len(request), out_length, answer.hex().encode(), len(answer)))


# --- capture files of typed calls (format version 3), the form every run records ------------------
def typed_capture(calls, facts=()):
    return json.dumps({"format": "tolvex-capture", "version": 3, "program": {"name": "tolvex", "version": "1"},
                       "platform": {"system": "linux"}, "date": "", "anonymized": False, "calls": calls,
                       "ansiToText": [], "ansiFromText": [], "numbers": [], "facts": list(facts)},
                      indent=1).encode() + b"\n"


def registers(features=0, count=1, low=1, mid=0, high=0, device=0xA0, command=0xEC):
    return {"features": features, "count": count, "lbaLow": low, "lbaMid": mid, "lbaHigh": high, "device": device,
            "command": command}


def typed_open(drive, purpose, handle, error=0):
    return {"call": "open", "drive": drive, "purpose": purpose, "handle": handle, "lastError": error}


def typed_geometry(handle, cylinders, tracks=255, sectors=63, size=512):
    return {"call": "geometry", "handle": handle, "lastError": 0,
            "answer": {"cylinders": cylinders, "mediaType": 12, "tracksPerCylinder": tracks, "sectorsPerTrack": sectors,
                       "bytesPerSector": size, "complete": True}}


def typed_descriptor(handle, bus, removable, vendor, product, revision, serial):
    strings = {k: (v.encode().hex() if v is not None else None)
               for k, v in (("vendor", vendor), ("product", product), ("revision", revision), ("serial", serial))}
    return {"call": "descriptor", "handle": handle, "lastError": 0,
            "answer": {"busType": bus, "removable": removable, **strings}}


def typed_scsi(handle, cdb, length, data=b"", category="good", error=0):
    return {"call": "scsi", "handle": handle, "command": {"cdb": cdb.hex(), "dataInLength": length},
            "result": {"category": category, "systemError": error, "status": 2 if category == "sense" else 0,
                       "sense": "7000050000000024" if category == "sense" else "",
                       "data": bytes(data).rstrip(b"\0").hex(), "transferred": min(len(data), length)}}


def typed_ata(handle, number, data=b"", category="good", error=0):
    return {"call": "ata", "handle": handle,
            "command": {"registers": registers(), "previous": None, "protocol": "pioDataIn", "dataBlocks": 1,
                        "driveNumber": number},
            "result": {"category": category, "systemError": error, "registersOut": None,
                       "data": bytes(data).rstrip(b"\0").hex()}}


def typed_nvme(handle, cns, data):
    command = {"opcode": 6, "namespaceId": 0 if cns == 1 else 0xFFFFFFFE, "cdw10": cns, "cdw11": 0, "cdw12": 0,
               "cdw13": 0, "cdw14": 0, "cdw15": 0, "dataLength": 4096}
    return {"call": "nvmeAdmin", "handle": handle, "command": command,
            "result": {"category": "good", "systemError": 0, "completion": 0, "status": 0,
                       "data": data.rstrip(b"\0").hex(), "namespaceId": 1 if cns == 0 else None}}


def typed_machine():
    """A SATA disk, a USB bridge and an NVMe drive: the list's walk, then each report with its
    identity requests, as the program sends them."""
    sat = bytes.fromhex("a1080e0001000000a0ec0000")
    standard, capacity = bytes.fromhex("12000000c000"), bytes.fromhex("9e100000000000000000000000200000")
    page = lambda code: bytes([0x12, 0x01, code, 0x00, 0xFF, 0x00])
    calls = []
    for i, cylinders in enumerate((121601, 1024, 1044)):
        calls += [typed_open(i, "list", 16 + i), typed_geometry(16 + i, cylinders), {"call": "close", "handle": 16 + i, "ok": True, "lastError": 0}]
    calls.append(typed_open(3, "list", None, 2))
    disk = identify("Example HDD 4TB", "ZA1B2C3D", "SC60")
    calls += [typed_open(0, "report", 32), typed_geometry(32, 121601),
              typed_descriptor(32, 11, False, None, "Example HDD 4TB", "SC60", "ZA1B2C3D"),
              {"call": "deviceNumber", "handle": 32, "answer": 0, "lastError": 0}, typed_ata(32, 0, disk),
              typed_scsi(32, sat, 512, disk), typed_scsi(32, standard, 192, inquiry("ATA", "Example HDD 4TB", "SC60")),
              typed_scsi(32, page(0), 255, bytes([0, 0, 0, 3, 0, 0x80, 0x83])),
              typed_scsi(32, page(0x80), 255, vpd(0x80, b"ZA1B2C3D")),
              typed_scsi(32, page(0x83), 255, vpd(0x83, bytes([1, 3, 0, 8, 0x50, 0x00, 0xC5, 0x00, 0xA1, 0xB2, 0xC3, 0xD4]))),
              typed_scsi(32, capacity, 32, category="systemError", error=1),
              {"call": "close", "handle": 32, "ok": True, "lastError": 1}]
    calls += [typed_open(1, "report", 33), typed_geometry(33, 1024, 64, 32),
              typed_descriptor(33, 7, False, "Bridge", "Disk Box", "2.1", "USBFIX04"),
              typed_scsi(33, sat, 512, category="sense"),
              typed_scsi(33, standard, 192, inquiry("Bridge", "Disk Box", "2.1")),
              typed_scsi(33, page(0), 255, category="systemError", error=31),
              typed_scsi(33, capacity, 32, struct.pack(">QI", 2097151, 512)),
              {"call": "close", "handle": 33, "ok": True, "lastError": 31}]
    calls += [typed_open(2, "report", 34), typed_geometry(34, 1044),
              typed_descriptor(34, 17, False, None, "QEMU NVMe Ctrl", "8.2.1", "deadbeef"),
              {"call": "deviceNumber", "handle": 34, "answer": 2, "lastError": 0},
              typed_ata(34, 2, category="systemError", error=1),
              typed_scsi(34, sat, 512, category="systemError", error=1),
              typed_scsi(34, standard, 192, category="systemError", error=1),
              typed_nvme(34, 1, nvme_controller()), typed_nvme(34, 0, nvme_namespace()),
              {"call": "close", "handle": 34, "ok": True, "lastError": 1}]
    calls += [{"call": "names", "drive": 0, "kernelName": "sda", "byId": ["ata-Example_HDD_4TB_ZA1B2C3D"],
               "trueSizeBytes": 1000204886016},
              {"call": "systemMessage", "code": 2, "text": "The system cannot find the file specified.\r\n", "lastError": 0}]
    return calls


def typed_capture_seeds():
    machine = typed_machine()
    facts = [{"name": "kernelName", "drive": 0, "value": "sda"}, {"name": "byIdNames", "drive": 0,
                                                                 "value": "ata-Example_HDD_4TB_ZA1B2C3D\nwwn-0x5000c500a1b2c3d4\n"}]

    def changed(index, path, value):
        calls = json.loads(json.dumps(machine))
        target = calls[index]
        for key in path[:-1]:
            target = target[key]
        target[path[-1]] = value
        return typed_capture(calls)

    scsi = next(i for i, c in enumerate(machine) if c["call"] == "scsi")
    ata = next(i for i, c in enumerate(machine) if c["call"] == "ata")
    return {
        "typed-machine": typed_capture(machine, facts),
        # The shapes a hostile capture takes: lengths no command asks for, a category, a call on a
        # handle no open returned, a call after its close, and many drives whose answers are missing.
        "typed-huge-length": changed(scsi, ("command", "dataInLength"), 4294967295),
        "typed-huge-blocks": changed(ata, ("command", "dataBlocks"), 8388609),
        "typed-unknown-category": changed(scsi, ("result", "category"), "fine"),
        "typed-handle-never-opened": changed(scsi, ("handle",), 999),
        "typed-after-close": typed_capture(machine[:3] + [typed_geometry(16, 1)]),
        "typed-unanswered-drives": typed_capture([typed_open(i, "list", 64 + i) for i in range(2000)]),
        "typed-no-list": typed_capture([c for c in machine[10:] if c.get("handle", 32) in (32, None)]),
    }


# --- identity answers (fuzz/<kind>.fuzz.cpp): the answer's bytes as the drive sends them ------------
def words(data, first, values):
    for i, v in enumerate(values):
        struct.pack_into("<H", data, 2 * (first + i), v)


def signed(data):
    data[510] = 0xA5
    data[511] = (256 - sum(data[:511]) % 256) % 256
    return bytes(data)


def identify_ssd():
    data = bytearray(identify("Example SSD 870 QVO 1TB", "S5VSNG0N123", "SVQ02B6Q"))
    words(data, 49, [0x2F00])
    words(data, 60, [0xFFFF, 0x0FFF])
    words(data, 69, [0x4020])
    words(data, 76, [0x000E, 0x0004])
    words(data, 80, [0x0FF0, 0x011B, 0x7469, 0x7401, 0x4163, 0x7469, 0xBC01, 0x4163])
    words(data, 100, [0x6030, 0x3A38, 0, 0])
    words(data, 106, [0x4000])
    words(data, 108, [0x5002, 0x538E, 0x4012, 0x3456])
    words(data, 128, [0x0029])
    words(data, 168, [0x0003, 0x0001])
    words(data, 217, [0x0001])
    words(data, 222, [0x10FF])
    return signed(data)


def identify_disk():
    data = bytearray(identify("Example HDD 4TB", "ZA1B2C3D", "SC60"))
    words(data, 76, [0x000E, 0x0006])
    words(data, 82, [0x746B, 0x7D01, 0x4163, 0x3469, 0xBC01, 0x4163])
    words(data, 100, [0xBEB0, 0xD1C0, 0x0001, 0])
    words(data, 106, [0x6003])
    words(data, 108, [0x5000, 0xC500, 0xA1B2, 0xC3D4])
    words(data, 117, [0x0800, 0])
    words(data, 209, [0x4001])
    words(data, 217, [7200])
    words(data, 222, [0x103F])
    return bytes(data)


def ata_identify_seeds():
    ssd, disk = identify_ssd(), identify_disk()
    return {"ssd-signed": ssd, "disk-4k": disk, "short": ssd[:200], "odd-length": ssd[:511],
            "all-ones": b"\xff" * 512, "bad-checksum": ssd[:100] + b"X" + ssd[101:]}


def spt(cdb, transfer, data_in=1, sense_length=32, sense_offset=44, data_offset=76, length=44, timeout=2):
    """A 32-bit SCSI_PASS_THROUGH head, as a capture of the record format holds it."""
    cdb = bytes(cdb)
    return struct.pack("<HBBBBBBB3xIIII16s", length, 0, 0, 0, 0, len(cdb), sense_length, data_in,
                       transfer, timeout, data_offset, sense_offset, cdb.ljust(16, b"\0"))


def vpd(code, payload):
    return bytes([0, code]) + struct.pack(">H", len(payload)) + bytes(payload)


def designator(code_set, association, kind, value):
    return bytes([code_set, association << 4 | kind, 0, len(value)]) + bytes(value)


def scsi_inquiry_seeds():
    disk = inquiry("SEAGATE", "ST600MM0006", "B001")
    return {"disk": disk, "short": disk[:20], "lying-length": disk[:4] + b"\x06" + disk[5:], "head-only": disk[:5]}


def vpd_seeds():
    naa = [0x50, 0x00, 0xC5, 0x00, 0xA1, 0xB2, 0xC3, 0xD4]
    ids = (designator(2, 0, 1, b"ATA     Example HDD 4TB     ZA1B2C3D") + designator(0x61, 1, 3, naa[:7] + [0xD5]) +
           designator(1, 0, 3, naa) + designator(1, 0, 2, [0, 0x25, 0x38, 1, 2, 3, 4, 5]))
    cut = vpd(0x83, ids)[:-3]
    return {"supported": vpd(0x00, [0x00, 0x80, 0x83, 0xB1, 0xB2]), "serial": vpd(0x80, b"  ZA1B2C3D  "),
            "identification": vpd(0x83, ids), "identification-cut": cut,
            "characteristics": vpd(0xB1, [0x1C, 0x20, 0, 0x02] + [0] * 56),
            "provisioning": vpd(0xB2, [0x00, 0xE6, 0x02, 0x00]), "head-only": bytes([0, 0x80, 0, 0]),
            "ata-information": vpd(0x89, bytes(56) + identify_ssd())}


def read_capacity16_seeds():
    answer = struct.pack(">QIBBBB", 7814037167, 512, 0, 3, 0xC0, 0) + bytes(16)
    return {"4k-physical": answer, "cut": answer[:12], "no-blocks": b"\xff" * 8 + bytes(24)}


def nvme_controller():
    data = bytearray(4096)
    struct.pack_into("<HH", data, 0, 0x1B36, 0x1AF4)
    data[4:24] = b"deadbeef".ljust(20)
    data[24:64] = b"QEMU NVMe Ctrl".ljust(40)
    data[64:72] = b"8.2.1".ljust(8)
    data[73:76] = (0x525400).to_bytes(3, "little")
    struct.pack_into("<I", data, 80, 0x00010400)
    struct.pack_into("<QQ", data, 280, 1073741824, 0)
    struct.pack_into("<I", data, 516, 256)
    return bytes(data)


def nvme_namespace():
    data = bytearray(4096)
    struct.pack_into("<QQQ", data, 0, 2097152, 2097152, 1048576)
    data[25], data[26] = 1, 1
    struct.pack_into("<II", data, 128, 0x00090000, 0x000C0000)
    data[120:128] = bytes([0x00, 0x25, 0x38, 0x8A, 0x01, 0x23, 0x45, 0x67])
    return bytes(data)


def nvme_controller_seeds():
    data = nvme_controller()
    return {"emulated": data, "cut-after-firmware": data[:72], "wide-total": data[:288] + b"\x01" + data[289:]}


def nvme_namespace_seeds():
    data = nvme_namespace()
    many = bytearray(data)
    many[25], many[26] = 20, 0x21
    struct.pack_into("<I", many, 128 + 17 * 4, 0x000A0000)
    return {"emulated": data, "many-formats": bytes(many), "cut-in-formats": data[:130], "inactive": bytes(4096)}


# --- health answers (fuzz/health.fuzz.cpp): one answer's bytes, read by every health decoder ----------
def smart_page(entries, tail=(), revision=1):
    data = bytearray(512)
    struct.pack_into("<H", data, 0, revision)
    for slot, entry in enumerate(entries):
        data[2 + 12 * slot:2 + 12 * slot + len(entry)] = bytes(entry)
    for offset, value in tail:
        data[offset] = value
    data[511] = (256 - sum(data[:511]) % 256) % 256
    return bytes(data)


def attribute(id, flags, value, worst, raw):
    return struct.pack("<BHBB", id, flags, value, worst) + raw.to_bytes(6, "little") + b"\0"


def statistics_page(page, stats, revision=1):
    data = bytearray(512)
    struct.pack_into("<HB", data, 0, revision, page)
    for offset, flags, value in stats:
        struct.pack_into("<Q", data, offset, flags << 56 | value)
    return bytes(data)


def log_page(code, parameters, length_change=0):
    body = b"".join(struct.pack(">HBB", p, 0x03, len(v)) + bytes(v) for p, v in parameters)
    return bytes([code, 0]) + struct.pack(">H", len(body) + length_change) + body


def health_seeds():
    # The emulated machine's SATA disk, as it answered.
    emulated = smart_page([attribute(1, 3, 100, 100, 0), attribute(3, 3, 100, 100, 16), attribute(4, 2, 100, 100, 100),
                           attribute(5, 3, 100, 100, 0), attribute(9, 3, 100, 100, 1), attribute(12, 3, 100, 100, 0),
                           attribute(190, 3, 69, 69, 0x1F1F001F)],
                          [(362, 0x82), (364, 0x20), (365, 0x01), (367, 0x19), (368, 0x03), (370, 0x01), (372, 0x02),
                           (373, 0x36), (374, 0x01)])
    thresholds = smart_page([bytes([1, 6]), bytes([3, 0]), bytes([4, 20]), bytes([5, 36]), bytes([9, 0]),
                             bytes([12, 0]), bytes([190, 50])])
    failing = smart_page([attribute(5, 0x33, 1, 1, 2890), attribute(197, 0x12, 100, 3, 16)] +
                         [attribute(200 + i, 0x2F, 0xFE, 0x01, 2**48 - 1) for i in range(28)],
                         [(373, 0xFF), (375, 0x2C), (376, 0x01)])
    nvme = bytearray(512)
    nvme[0], nvme[3], nvme[4], nvme[5] = 0x2D, 4, 10, 255
    struct.pack_into("<H", nvme, 1, 323)
    struct.pack_into("<QQ", nvme, 48, 5, 1)
    struct.pack_into("<QQ", nvme, 80, 2**64 - 1, 2**64 - 1)
    struct.pack_into("<HH", nvme, 200, 300, 250)
    sense_low_power = bytes([0x70, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x5E, 0x04, 0, 0, 0, 0])
    sense_ata_return = (bytes([0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 26]) + bytes([0x00, 0x0A]) + bytes(10) +
                        bytes([0x09, 0x0C, 0, 0, 0, 0xFF, 0, 0, 0, 0xF4, 0, 0x2C, 0xA0, 0x50]))
    return {
        "smart-emulated": emulated,
        "thresholds-emulated": thresholds,
        "smart-failing": failing,
        "smart-short": emulated[:511],
        "nvme-warnings": bytes(nvme),
        "devstat-general": statistics_page(1, [(8, 0xC0, 1735), (16, 0xC0, 5), (24, 0xC0, 0x123456789ABC), (32, 0x80, 7)]),
        "devstat-temperature": statistics_page(5, [(8, 0xC0, 0xFB), (32, 0xC0, 33), (104, 0xC0, 0x80)]),
        "devstat-list": statistics_page(0, []).replace(bytes(4), bytes([3, 0, 1, 5]), 1)[:12],
        "log-directory": bytes([1, 0, 0, 0, 0, 0, 0, 0, 8]) + bytes(503),
        "scsi-supported": bytes([0x00, 0x00, 0x00, 0x05, 0x00, 0x0D, 0x0E, 0x2F, 0x30]),
        "scsi-temperature": log_page(0x0D, [(0, [0, 37]), (1, [0, 60])]),
        "scsi-temperature-cut": log_page(0x0D, [(0, [0, 37]), (1, [0, 60])], 3)[:-1],
        "scsi-start-stop": log_page(0x0E, [(1, b"201923"), (2, b"      "), (3, [0, 0, 0xC3, 0x50]), (4, [0, 0, 4, 0xD2])]),
        "scsi-exceptions": log_page(0x2F, [(0, [0x5D, 0x10, 40, 0])]),
        "sense-low-power": sense_low_power,
        "sense-ata-return": sense_ata_return,
    }


# --- the health through the report (fuzz/health_report.fuzz.cpp): a route, flags, then one answer a
# health request of the route, in the order the target scripts them ------------------------------------
GOOD, STATUS, SENSE, TRANSPORT, SYSTEM, NONE = range(6)


def health_answer(kind=GOOD, error=0, status=0, sense=b"", data=b"", registers=None):
    out = u8(kind) + u32(error) + u8(status) + blob(sense) + blob(data)
    if registers is None:
        return out + u8(0)
    count, mid, high = registers
    return out + u8(1) + u8(count) + u8(mid) + u8(high) + u8(0x50)


def ata_return(count, mid, high, status=0x50, error=0):
    return bytes([0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14, 0x09, 0x0C, 0, error, 0, count, 0, 0, 0, mid, 0, high, 0xA0,
                  status])


def health_report_seeds():
    data = smart_page([attribute(5, 0x33, 100, 100, 0), attribute(9, 0x32, 99, 99, 1234),
                       attribute(12, 0x32, 100, 100, 56), attribute(194, 0x22, 31, 45, 31)])
    thresholds = smart_page([bytes([5, 36]), bytes([9, 0]), bytes([12, 0]), bytes([194, 0])])
    stats = [health_answer(data=statistics_page(0, []).replace(bytes(4), bytes([3, 0, 1, 5]), 1)),
             health_answer(data=statistics_page(1, [(8, 0xC0, 77), (16, 0xC0, 4321)])),
             health_answer(data=statistics_page(5, [(8, 0xC0, 0xFB)]))]
    direct = [health_answer(registers=(0xFF, 0, 0)), health_answer(registers=(0, 0x4F, 0xC2)),
              health_answer(data=data), health_answer(data=thresholds)] + stats
    standby = [health_answer(registers=(0x00, 0, 0))] + direct[1:]
    sat = [health_answer(SENSE, status=2, sense=ata_return(0xFF, 0, 0)),
           health_answer(SENSE, status=2, sense=ata_return(0, 0xF4, 0x2C)),
           health_answer(data=data), health_answer(SENSE, status=2, sense=ata_return(0, 0x4F, 0xC2, 0x51, 0x04))] + stats
    scsi = [health_answer(data=bytes([0x70, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0])),
            health_answer(data=bytes([0x00, 0x00, 0x00, 0x03, 0x0D, 0x0E, 0x2F])),
            health_answer(data=log_page(0x0D, [(0, [0, 37]), (1, [0, 60])])),
            health_answer(data=log_page(0x2F, [(0, [0x5D, 0x10, 40, 0])])),
            health_answer(data=log_page(0x0E, [(1, b"202107"), (4, [0, 0, 0, 12])]))]
    nvme = bytearray(512)
    nvme[0], nvme[3], nvme[4] = 0x04, 100, 10
    struct.pack_into("<H", nvme, 1, 323)
    struct.pack_into("<QQ", nvme, 32, 5, 1)
    return {
        "sata-healthy": u8(0) + u8(0) + b"".join(direct),
        "sata-standby": u8(0) + u8(0) + b"".join(standby),
        "sata-standby-woken": u8(0) + u8(1) + b"".join(standby),
        "sata-no-smart": u8(0) + u8(4) + u16(0x0000) + u16(0x4000) + u16(0) + u16(0) + u16(0x4000) + u16(0) +
                         b"".join(direct),
        "sat-failing": u8(1) + u8(2) + b"".join(sat),
        "sat-refused": u8(1) + u8(0) + health_answer(SYSTEM, error=1) * 7,
        "scsi-pages": u8(2) + u8(0) + b"".join(scsi),
        "scsi-low-power": u8(2) + u8(0) +
                          health_answer(data=bytes([0x70, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x5E, 0x04, 0, 0, 0, 0])) +
                          b"".join(scsi[1:]),
        "nvme-warned": u8(3) + u8(0) + health_answer(data=bytes(nvme)),
        "card": u8(4) + u8(1),
    }


def main():
    corpora = {"report": report_seeds(), "linux_requests": linux_seeds(), "sysfs_identity": sysfs_seeds(),
               "terminal_output": terminal_seeds(), "capture_file": capture_seeds(),
               "ata_identify": ata_identify_seeds(), "scsi_inquiry": scsi_inquiry_seeds(), "vpd_pages": vpd_seeds(),
               "read_capacity16": read_capacity16_seeds(), "nvme_controller": nvme_controller_seeds(),
               "nvme_namespace": nvme_namespace_seeds(), "health": health_seeds(),
               "health_report": health_report_seeds()}
    for target, seeds in corpora.items():
        # Only its own seeds: inputs kept from fuzz findings sit beside them in the same folder.
        folder = HERE / "corpus" / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)
        print(f"{target}: {len(seeds)} seeds")


if __name__ == "__main__":
    main()
