#!/usr/bin/env python3
"""Writes a capture file of one of the shapes that cost a reader the most for their size, about SIZE
bytes long, to measure what replaying or anonymising it costs (docs/capture.md, "Loading is strict"):

  python3 bench/hostile_captures.py SHAPE SIZE FILE
  /usr/bin/time -v build/ci/frontends/terminal/tolvex --all --replay FILE
  /usr/bin/time -v build/ci/bench/tolvex_anonymize_file FILE OUT      (the shape "designators")

SHAPE:
  long-path     one CreateFileA of a path of 32 KiB, then requests on its handle that differ only in
                their output length, as many as the size holds (refused: no drive has such a path)
  limit-path    the same with a path of 260 characters, the longest a capture may hold, and requests
                of 400 input bytes (so that 16 MiB stay within the 400,000 elements)
  wide-path     one CreateFileW of a path as long as the size
  designators   a capture of typed calls (version 3, what a recording writes): drives whose device
                identification pages (INQUIRY page 0x83, 255 bytes each, as the program asks) hold 15
                designators each that share the prefix "PFX-", with an answer of the prefix over and
                over after each drive's page
SIZE may be written 16e6; a file stops at the record that reaches it.
"""
import struct
import sys

HEAD = ('{"format": "tolvex-capture", "version": 1, "program": {"name": "tolvex", "version": "1"}, '
        '"platform": {"system": "linux", "processBits": 64, "passThroughBits": 32}, "date": "", '
        '"anonymized": false, "calls": [')
TAIL = '], "ansiToText": [], "ansiFromText": [], "numbers": [], "facts": []}\n'
TYPED_HEAD = ('{"format": "tolvex-capture", "version": 3, "program": {"name": "tolvex", "version": "1"}, '
              '"platform": {"system": "linux"}, "date": "", "anonymized": false, "calls": [')


def open_call(path, kind="CreateFileA", handle=64):
    return ('{"call": "%s", "path": "%s", "access": "0x00000000", "share": "0x00000003", "disposition": 3, '
            '"flags": "0x00000000", "handle": %d, "lastError": 0}' % (kind, path, handle))


def io_call(handle, code, request, out_length, output):
    return ('{"call": "DeviceIoControl", "handle": %d, "controlCode": "0x%08X", "input": %s, "inLength": %d, '
            '"outLength": %d, "ok": true, "output": "%s", "bytesReturned": %d, "lastError": 0}'
            % (handle, code, "null" if request is None else '"%s"' % request.hex(),
               0 if request is None else len(request), out_length, output.hex(), len(output)))


def close_call(handle):
    return '{"call": "CloseHandle", "handle": %d, "ok": true, "lastError": 0}' % handle


def fill(calls, size, more, head=HEAD):
    """The calls, then `more()`'s until the file reaches `size`."""
    total = len(head) + len(TAIL) + sum(len(c) + 1 for c in calls)
    while total < size:
        for call in more():
            calls.append(call)
            total += len(call) + 1
    return head + ",".join(calls) + TAIL


def requests(path, size, input_length):
    request = None if input_length == 0 else (bytes(range(256)) * 4)[:input_length]
    count = iter(range(1 << 30))
    return fill([open_call(path)], size, lambda: [io_call(64, 0x70000, request, 24 + next(count), b"")])


def spt(cdb, transfer):
    """A 32-bit SCSI_PASS_THROUGH head: sense at 44, data at 76."""
    cdb = bytes(cdb)
    return struct.pack("<HBBBBBBB3xIIII16s", 44, 0, 0, 0, 0, len(cdb), 32, 1, transfer, 2, 76, 44,
                       cdb.ljust(16, b"\0"))


def scsi_call(handle, cdb, length, data):
    return ('{"call": "scsi", "handle": %d, "command": {"cdb": "%s", "dataInLength": %d}, "result": '
            '{"category": "good", "systemError": 0, "status": 0, "sense": "", "data": "%s", "transferred": %d}}'
            % (handle, bytes(cdb).hex(), length, data.hex(), len(data)))


def designators(size):
    drives = iter(range(1 << 30))

    def drive():
        d = next(drives)
        handle = 64 + 4 * d
        ids = b"".join(bytes([2, 0, 0, 12]) + b"PFX-%08d" % (15 * d + k) for k in range(15))
        page = bytes([0, 0x83]) + struct.pack(">H", len(ids)) + ids
        return ['{"call": "open", "drive": %d, "purpose": "report", "handle": %d, "lastError": 0}' % (d, handle),
                scsi_call(handle, [0x12, 1, 0x83, 0, 255, 0], 255, page),
                scsi_call(handle, [0x12, 1, 0xC0, 0x10, 0x00, 0], 4096, b"PFX-" * 1024),
                '{"call": "close", "handle": %d, "ok": true, "lastError": 0}' % handle]
    return fill([], size, drive, TYPED_HEAD)


def main():
    shape, size, file = sys.argv[1], int(float(sys.argv[2])), sys.argv[3]
    if shape == "long-path":
        text = requests("A" * 32768, size, 0)
    elif shape == "limit-path":
        text = requests("A" * 260, size, 400)
    elif shape == "wide-path":
        text = HEAD + open_call("A" * max(0, size - len(HEAD) - len(TAIL) - 160), "CreateFileW") + TAIL
    elif shape == "designators":
        text = designators(size)
    else:
        sys.exit(__doc__)
    with open(file, "w") as out:
        out.write(text)


if __name__ == "__main__":
    main()
