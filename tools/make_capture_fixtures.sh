#!/usr/bin/env bash
# Makes the capture fixtures (backends/capture/fixtures) on the emulated machine: one capture of
# `tolvex --all --json` over every drive, and one of `tolvex --drive N --json` per drive, each
# beside the JSON the program printed in the same run. The per-drive files are named after the
# drive's kind (bus type, and "removable" for a removable medium). Run as root.
#
#   tools/make_capture_fixtures.sh [-p PROGRAM] [-w COUNT] [-o FOLDER]
#
#   -p PROGRAM  the Linux tolvex to run (default build/ci/frontends/terminal/tolvex)
#   -w COUNT    wait until COUNT disks with a size have appeared in the guest (default 5)
#   -o FOLDER   where the fixtures go (default backends/capture/fixtures); old ones are removed
#
# The guest is the one qemu-drives boots with its default drives (QEMU_DRIVES_SCRIPT, else
# ../shared/qemu-drives beside the checkout); QEMU_DRIVES replaces its drive set as it documents.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/ci/frontends/terminal/tolvex
wait_for=5
out=$root/backends/capture/fixtures
while getopts "p:w:o:" option; do
  case $option in
    p) program=$OPTARG ;;
    w) wait_for=$OPTARG ;;
    o) out=$OPTARG ;;
    *) exit 2 ;;
  esac
done
program=$(readlink -f "$program")
[ -x "$program" ] || { echo "make_capture_fixtures: no program $program (build the ci preset first)" >&2; exit 2; }
qemu_drives=${QEMU_DRIVES_SCRIPT:-$(cd "$root/.." && pwd)/shared/qemu-drives}
[ -f "$qemu_drives" ] || { echo "make_capture_fixtures: $qemu_drives not found; set QEMU_DRIVES_SCRIPT" >&2; exit 2; }

# In the guest: wait for the disks, run the captures, and print every file in base64 between
# markers (the console is the only way out of the guest).
guest='
busybox umount /tmp 2>/dev/null
want='"$wait_for"'; tries=0
while :; do
  have=0
  for d in /sys/block/*; do
    case "${d##*/}" in loop*|ram*|zram*|sr*|dm-*|md*) continue ;; esac
    [ -e "$d/size" ] && [ "$(cat "$d/size")" != 0 ] && have=$((have+1))
  done
  [ $have -ge $want ] && break
  tries=$((tries+1)); [ $tries -ge 60 ] && break
  sleep 1
done
dir=/tmp/fixtures; busybox mkdir -p $dir; cd $dir
tolvex='"'$program'"'
LC_ALL=C $tolvex --all --json --capture machine.capture.json > machine.expected.json
count=$(busybox grep -c "\"index\": " machine.expected.json)
n=0
while [ $n -lt $count ]; do
  LC_ALL=C $tolvex --drive $n --json --capture drive$n.capture.json > drive$n.expected.json
  n=$((n+1))
done
for f in *.json; do echo "=====file $f"; busybox base64 $f; echo "=====end"; done
'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$qemu_drives" -t 400 -b "$program" -- "$guest" > "$work/console"

python3 - "$work/console" "$out" <<'PY'
import base64, json, pathlib, re, sys

console, out = pathlib.Path(sys.argv[1]).read_text(errors="replace"), pathlib.Path(sys.argv[2])
files = {name: base64.b64decode("".join(body.split()))
         for name, body in re.findall(r"^=====file (\S+)\n(.*?)^=====end$", console, re.M | re.S)}
if "machine.capture.json" not in files:
    sys.exit("make_capture_fixtures: the guest gave no captures:\n" + console[-3000:])
for data in files.values():
    json.loads(data)  # every file arrived whole

def kind(expected):
    report = json.loads(expected)["drives"][0]["report"]
    name = (report.get("busTypeName") or "unopened").lower()
    return name + ("-removable" if report.get("removable") else "")

out.mkdir(parents=True, exist_ok=True)
for old in out.glob("*.json"):
    old.unlink()
named = {"machine": "machine"}
for name in sorted(files):
    stem = name.split(".")[0]
    if stem not in named:
        base, n = kind(files[stem + ".expected.json"]), 2
        named[stem] = base
        while list(named.values()).count(named[stem]) > 1:
            named[stem], n = f"{base}-{n}", n + 1
for name, data in sorted(files.items()):
    stem, rest = name.split(".", 1)
    target = out / f"{named[stem]}.{rest}"
    target.write_bytes(data)
    print(f"{target}  {len(data)} bytes")
PY
