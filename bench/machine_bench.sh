#!/usr/bin/env bash
# machine_bench.sh: times the terminal program against the tools a user would run instead, on the
# emulated machine (tests/machine), one guest boot per drive set.
#
#   bench/machine_bench.sh [-r ROUNDS] [-n] [-o DIR] [TOLVEX [DRIVESET]...]
#   bench/machine_bench.sh -t DIR/raw.txt        (the table of a kept run, without booting)
#
#   TOLVEX    the terminal program (default build/ci/frontends/terminal/tolvex)
#   DRIVESET  drive sets of tests/machine/drives (default: default scsi-1 scsi-8 scsi-32)
#   -r        measured rounds per set (default 21, at least 20), after one warm-up round
#   -n        boot the guests with "norandmaps": programs load at the same addresses every run, so
#             the emulator reuses its translations of their code (see docs/testing.md)
#   -o DIR    keep each guest's logs and the raw measurements (raw.txt) in DIR
#   -t RAW    print the table of the measurements in RAW (from -o) and stop
#
# In each guest, every round runs each command once: `tolvex --all`; `tolvex --all --details
# --json` (the identity requests and their decoding too); `tolvex --all --health --json` and
# `smartctl -H -A -j` on each drive (the health); `smartctl -i` on each drive
# (-d scsi on USB, the type that answers on QEMU's bridges); `sg_inq` and `hdparm -I` on each
# drive; `lsblk -o NAME,SIZE,MODEL,SERIAL,TRAN`; `tolvex` (the list); `tolvex --version`;
# `smartctl -V`. The rounds are interleaved and the order rotates from round to round, so that
# whatever the emulated machine does in the background falls on every command alike. Each command
# is timed by bench/timed_run.cpp (built static here): CLOCK_MONOTONIC around posix_spawn and
# waitpid, output to /dev/null. The table gives, per pair, the minimum and the median of the
# per-round ratios, and per command the median time; the sets of 1, 8 and 32 alike disks give the
# cost per drive. Needs root (guest.sh boots QEMU; missing tools are installed with
# tools/deps.sh bench). Exit status 0, 1 when a guest failed, 77 when none can boot here.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
me=machine_bench.sh
rounds=21 keep="" append="" table_of=""
while getopts r:no:t:h opt; do
  case $opt in
    t) table_of=$OPTARG ;;
    r) rounds=$OPTARG ;;
    n) append=norandmaps ;;
    o) keep=$OPTARG ;;
    h) sed -n '2,/^set -/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
# ---------------------------------------------------------------- the table
# table RAW TOLVEX BOOT: the ratios, times and cost per drive of the measurements in RAW.
table() {
python3 - "$1" "$2" "$3" <<'PY'
import statistics
import sys

raw, tolvex, boot = sys.argv[1], sys.argv[2], sys.argv[3]
times = {}      # set -> name -> round -> seconds
statuses = {}   # set -> name -> set of status lists seen
drives = {}
order = []
for line in open(raw):
    f = line.split()
    if len(f) < 2 or f[0].startswith("#"):
        continue
    s = f[0]
    if s not in order:
        order.append(s)
    if f[1] == "drives":
        drives[s] = int(f[2])
    elif f[1] == "bench" and int(f[2]) > 0:  # round 0 is the warm-up
        times.setdefault(s, {}).setdefault(f[3], {})[int(f[2])] = int(f[4]) / 1e9
        statuses.setdefault(s, {}).setdefault(f[3], set()).add(f[5] if len(f) > 5 else "?")

def ratios(s, a, b):
    ta, tb = times[s][a], times[s][b]
    return [ta[r] / tb[r] for r in sorted(ta) if r in tb]

def median_ms(s, name):
    return statistics.median(times[s][name].values()) * 1000

pairs = [
    ("smartctl-i", "tolvex-all", "smartctl -i on each drive / tolvex --all", None),
    ("sginq-hdparm", "tolvex-all", "sg_inq + hdparm -I on each drive / tolvex --all", None),
    ("tolvex-all", "lsblk", "tolvex --all / lsblk -o ...", 1.1),
    ("tolvex-details-json", "lsblk", "tolvex --all --details --json / lsblk -o ...", 1.3),
    ("tolvex-health-json", "lsblk", "tolvex --all --health --json / lsblk -o ...", 1.5),
    ("smartctl-health", "tolvex-health-json", "smartctl -H -A -j on each drive / tolvex --all --health --json", None),
    ("tolvex-list", "lsblk", "tolvex / lsblk -o ...", 0.8),
    ("tolvex-version", "smartctl-V", "tolvex --version / smartctl -V", 1.0),
]
rounds = {s: len(next(iter(times[s].values()))) for s in times}
print(f"tolvex: {tolvex}; guest kernel: {boot}")
print("Ratios of paired runs (same round), min and median over the rounds:")
print()
def drive_count(s):
    n = drives.get(s)
    return "? drives" if n is None else f"{n} drive{'' if n == 1 else 's'}"
head = "| Pair | " + " | ".join(f"{s} ({drive_count(s)})" for s in order) + " | Target |"
print(head)
print("|" + "---|" * (len(order) + 2))
for a, b, label, target in pairs:
    cells = []
    for s in order:
        r = ratios(s, a, b)
        cells.append(f"{min(r):.2f} / {statistics.median(r):.2f}")
    goal = ""
    if target is not None and "default" in times:
        met = statistics.median(ratios("default", a, b)) <= target
        goal = f"<= {target:.1f} on default: {'met' if met else 'MISSED'}"
    print(f"| {label} | " + " | ".join(cells) + f" | {goal} |")
print()
print("Median time per run, ms:")
print()
print("| Command | " + " | ".join(order) + " |")
print("|" + "---|" * (len(order) + 1))
names = [("tolvex-all", "tolvex --all"), ("tolvex-details-json", "tolvex --all --details --json"),
         ("tolvex-health-json", "tolvex --all --health --json"),
         ("smartctl-i", "smartctl -i, each drive"), ("smartctl-health", "smartctl -H -A -j, each drive"),
         ("sginq-hdparm", "sg_inq + hdparm -I, each drive"), ("lsblk", "lsblk -o NAME,SIZE,MODEL,SERIAL,TRAN"),
         ("tolvex-list", "tolvex"), ("tolvex-version", "tolvex --version"), ("smartctl-V", "smartctl -V")]
for key, label in names:
    print(f"| {label} | " + " | ".join(f"{median_ms(s, key):.1f}" for s in order) + " |")
# The cost of one more drive: the slope between the smallest and the largest set of alike disks.
# The sets boot one after another, and the emulated machine's speed follows the host's load, so
# each guest's times are first scaled by its speed: the median of the two commands that touch no
# drive (tolvex --version, smartctl -V), against the first of these sets.
alike = sorted((drives[s], s) for s in order if s.startswith("scsi-") and s in drives)
if len(alike) >= 2:
    (n1, s1), (n2, s2) = alike[0], alike[-1]
    def speed(s):
        return median_ms(s, "tolvex-version") + median_ms(s, "smartctl-V")
    scale = {s: speed(s1) / speed(s) for _, s in alike}
    print()
    print(f"Cost per added drive, ms, from {s1} to {s2} ((median at {n2} - median at {n1}) / {n2 - n1}),")
    print("as measured, and with each guest's times scaled to the speed of the first ("
          + ", ".join(f"{s} x{scale[s]:.2f}" for _, s in alike) + "):")
    print()
    print("| Command | ms per drive | scaled |")
    print("|---|---|---|")
    for key, label in names[:6]:
        raw_slope = (median_ms(s2, key) - median_ms(s1, key)) / (n2 - n1)
        scaled = (median_ms(s2, key) * scale[s2] - median_ms(s1, key) * scale[s1]) / (n2 - n1)
        print(f"| {label} | {raw_slope:.2f} | {scaled:.2f} |")
print()
print("Rounds measured per set: " + ", ".join(f"{s} {rounds[s]}" for s in order) + " (after one warm-up round)")
# Commands that did not succeed are timed all the same: say which.
for s in order:
    for key, seen in sorted(statuses[s].items()):
        bad = sorted({x for st in seen for x in st.split(",") if x != "0"})
        if bad:
            print(f"note: {s}: {key} exit statuses other than 0 seen: {', '.join(bad)}")
PY
}

if [ -n "$table_of" ]; then
  [ -f "$table_of" ] || { echo "$me: no file $table_of" >&2; exit 2; }
  table "$table_of" "$(sed -n 's/^# tolvex //p' "$table_of" | head -1)" "$(sed -n 's/^# boot //p' "$table_of" | head -1)"
  exit 0
fi
if ! [[ $rounds =~ ^[0-9]+$ ]] || [ "$rounds" -lt 20 ]; then echo "$me: -r wants 20 rounds or more" >&2; exit 2; fi
tolvex=$(readlink -f "${1:-$root/build/ci/frontends/terminal/tolvex}")
[ $# -gt 0 ] && shift
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(default scsi-1 scsi-8 scsi-32)
[ -x "$tolvex" ] || { echo "$me: no program $tolvex (build it: cmake --build --preset ci --target tolvex)" >&2; exit 2; }

# ---------------------------------------------------------------- the tools compared
tool() { PATH=$PATH:/sbin:/usr/sbin command -v "$1" || true; }
missing=()
for t in smartctl sg_inq hdparm lsblk; do [ -n "$(tool $t)" ] || missing+=("$t"); done
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || { echo "$me: missing ${missing[*]}; as root this installs the bench profile (tools/deps.sh bench)" >&2; exit 77; }
  bash "$root/tools/deps.sh" bench >&2
fi
smartctl=$(readlink -f "$(tool smartctl)") sg_inq=$(readlink -f "$(tool sg_inq)")
hdparm=$(readlink -f "$(tool hdparm)") lsblk=$(readlink -f "$(tool lsblk)")

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
timer=$work/timed-run
"${CXX:-c++}" -std=c++20 -O2 -static -o "$timer" "$here/timed_run.cpp"

# ---------------------------------------------------------------- one guest per drive set
raw=$work/raw.txt
: > "$raw"
{ echo "# tolvex $tolvex"; echo "# boot ${append:-address randomisation on}"; } >> "$raw"
for set in "${sets[@]}"; do
  echo "$me: drive set $set, $rounds rounds" >&2
  log_args=()
  [ -z "$keep" ] || log_args=(-o "$keep/$set")
  status=0
  TOLVEX_MACHINE_APPEND="${TOLVEX_MACHINE_APPEND:-} $append" bash "$root/tests/machine/guest.sh" -s "$set" -t 1800 "${log_args[@]}" \
    -b "$tolvex" -b "$smartctl" -b "$sg_inq" -b "$hdparm" -b "$lsblk" -b "$timer" \
    -e BENCH_TIMER="$timer" -e BENCH_ROUNDS="$rounds" -e TOLVEX="$tolvex" -e SMARTCTL="$smartctl" \
    -e SG_INQ="$sg_inq" -e HDPARM="$hdparm" -e LSBLK="$lsblk" \
    -c "$here/machine_bench_guest.sh" > "$work/$set.out" 2>&1 || status=$?
  [ "$status" != 77 ] || { cat "$work/$set.out" >&2; exit 77; }
  if [ "$status" != 0 ]; then
    echo "$me: the guest of drive set $set failed ($status):" >&2
    tail -n 30 "$work/$set.out" >&2
    exit 1
  fi
  sed -n "s/^@/$set /p" "$work/$set.out" | tr -d '\r' >> "$raw"
done
[ -z "$keep" ] || cp "$raw" "$keep/raw.txt"

table "$raw" "$tolvex" "${append:-address randomisation on}"
