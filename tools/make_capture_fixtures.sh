#!/usr/bin/env bash
# Makes the capture fixtures (backends/capture/fixtures) on the project's emulated machine
# (tests/machine/guest.sh): one capture of `tolvex --all --json --health` over every drive of a
# drive set, named after the set, and one of `tolvex --drive N --json --health` per drive, named
# after the drive's id in the set's table. A --json run sends the identity requests and --health the
# health's, so each capture answers every form of the program: the list, the report, --details,
# --identity, --health and --prometheus. Each NAME.capture.json lies beside NAME.expected.json, the
# JSON the program printed in the same run; then tools/bless_fixtures.sh writes the other expected
# forms from the captures, and the replayed JSON must be the recorded one byte for byte. The
# captures are of typed calls (format version 3, docs/capture.md): a capture the program wrote in
# any other form is refused here. The fixtures of other sources (health-*, recorded by the program
# over scripted drives; format1/, the old format) are left alone. Run as root (the guest needs QEMU
# and a kernel image).
#
#   tools/make_capture_fixtures.sh [-p PROGRAM] [-s DRIVESET] [-o FOLDER]
#
#   -p PROGRAM   the Linux tolvex to run (default build/ci/frontends/terminal/tolvex)
#   -s DRIVESET  the drive set (default wide: every transport the emulated machine has)
#   -o FOLDER    where the fixtures go (default backends/capture/fixtures); its old fixtures but
#                health-* are removed
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/ci/frontends/terminal/tolvex
driveset=wide
out=$root/backends/capture/fixtures
while getopts "p:s:o:" option; do
  case $option in
    p) program=$OPTARG ;;
    s) driveset=$OPTARG ;;
    o) out=$OPTARG ;;
    *) exit 2 ;;
  esac
done
program=$(readlink -f "$program")
[ -x "$program" ] || { echo "make_capture_fixtures: no program $program (build the ci preset first)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# In the guest: the captures, then every file in base64 between markers, and the set's table.
cat > "$work/capture.sh" <<'GUEST'
dir=/tmp/fixtures
mkdir -p $dir
cd $dir || exit 1
LC_ALL=C "$TOLVEX" --all --json --health --capture machine.capture.json > machine.expected.json
count=$(grep -c '"index": ' machine.expected.json)
n=0
while [ $n -lt $count ]; do
  LC_ALL=C "$TOLVEX" --drive $n --json --health --capture drive$n.capture.json > drive$n.expected.json
  n=$((n + 1))
done
cp "$TOLVEX_EXPECTED" table.tsv
for f in *.json table.tsv; do echo "=====file $f"; base64 $f; echo "=====end"; done
GUEST
bash "$root/tests/machine/guest.sh" -s "$driveset" -t 900 -b "$program" -e "TOLVEX=$program" -c "$work/capture.sh" \
  > "$work/console"

mkdir "$work/recorded"
python3 - "$work/console" "$out" "$driveset" "$work/recorded" <<'PY'
import base64, json, pathlib, re, sys

console, out, driveset = pathlib.Path(sys.argv[1]).read_text(errors="replace"), pathlib.Path(sys.argv[2]), sys.argv[3]
recorded = pathlib.Path(sys.argv[4])
files = {name: base64.b64decode("".join(body.split()))
         for name, body in re.findall(r"^=====file (\S+)\n(.*?)^=====end$", console, re.M | re.S)}
if "machine.capture.json" not in files or "table.tsv" not in files:
    sys.exit("make_capture_fixtures: the guest gave no captures:\n" + console[-3000:])
for name, data in files.items():
    if name.endswith(".json"):
        document = json.loads(data)  # every file arrived whole
        if name.endswith(".capture.json") and document.get("version") != 3:
            sys.exit(f"make_capture_fixtures: {name} is no capture of typed calls (version {document.get('version')})")

# A drive is the table row with its serial, size and removable flag.
lines = files["table.tsv"].decode().splitlines()
header = lines[0].split("\t")
rows = [dict(zip(header, line.split("\t"))) for line in lines[1:] if line]

def drive_id(expected):
    drive = json.loads(expected)["drives"][0]
    report = drive["report"]
    serial = (report.get("serial") or {}).get("text", "").strip()
    size = report.get("trueSizeBytes")
    found = [r["id"] for r in rows
             if r["serial"] == serial and int(r["size"]) == size and (r["removable"] == "1") == bool(report.get("removable"))]
    if len(found) != 1:
        sys.exit(f"make_capture_fixtures: drive {drive['index']} (serial {serial!r}, {size} bytes) matches {found} in the table")
    return found[0]

out.mkdir(parents=True, exist_ok=True)
# The old fixtures of the emulated machine; the program's own recordings (health-*) stay.
for old in out.iterdir():
    if old.is_file() and not old.name.startswith("health-") and (".capture." in old.name or ".expected." in old.name):
        old.unlink()
names = {"machine": driveset}
for name in files:
    stem = name.split(".")[0]
    if stem.startswith("drive") and stem not in names:
        names[stem] = drive_id(files[stem + ".expected.json"])
if len(set(names.values())) != len(names):
    sys.exit(f"make_capture_fixtures: two drives share a name: {names}")
for name, data in sorted(files.items()):
    if not name.endswith(".json"):
        continue
    stem, rest = name.split(".", 1)
    target = out / f"{names[stem]}.{rest}"
    target.write_bytes(data)
    (recorded / target.name).write_bytes(data)
    print(f"{target}  {len(data)} bytes")
PY
# The other expected forms from the new captures; the JSON replayed must be what the run printed.
bash "$root/tools/bless_fixtures.sh" -p "$program" -d "$out"
for file in "$work"/recorded/*.expected.json; do
  if ! cmp -s "$file" "$out/$(basename "$file")"; then
    echo "make_capture_fixtures: $(basename "$file"): the replay prints other JSON than the recorded run:" >&2
    diff "$file" "$out/$(basename "$file")" | head -40 >&2 || true
    cp "$file" "$out/$(basename "$file")"
    status=1
  fi
done
# The capture file fuzz target starts from some of them.
if [ "$out" = "$root/backends/capture/fixtures" ]; then python3 "$root/fuzz/seeds.py"; fi
exit ${status:-0}
