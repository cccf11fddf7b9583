# Runs in the emulated machine through busybox sh, with $TOLVEX naming the program: a capture of
# `tolvex --all --json` replayed gives the same JSON byte for byte, the same standard error and the
# same exit status, and so does each drive's own report (--drive N). An anonymised capture replays
# without a missing answer and holds none of the serial numbers the drives reported.
dir=/tmp/tolvex-check-capture
busybox rm -rf "$dir"
busybox mkdir -p "$dir"
failed=0
fail() { echo "check_capture: $*"; failed=1; }

# Runs tolvex twice, recording then replaying, and compares everything it printed.
same() {
  name=$1; shift
  LC_ALL=C "$TOLVEX" "$@" --capture "$dir/$name.capture.json" > "$dir/$name.out" 2> "$dir/$name.err"
  recorded=$?
  LC_ALL=C "$TOLVEX" "$@" --replay "$dir/$name.capture.json" > "$dir/$name.replay.out" 2> "$dir/$name.replay.err"
  replayed=$?
  busybox cmp "$dir/$name.out" "$dir/$name.replay.out" >/dev/null || {
    fail "$name: the replay printed other output"
    busybox diff "$dir/$name.out" "$dir/$name.replay.out" | busybox head -20
  }
  busybox cmp "$dir/$name.err" "$dir/$name.replay.err" >/dev/null || fail "$name: the replay wrote another standard error"
  [ "$recorded" = "$replayed" ] || fail "$name: exit status $recorded recorded, $replayed replayed"
}

same all --all --json
drives=$(busybox grep -c '"index": ' "$dir/all.out")
[ "$drives" -gt 0 ] || fail "tolvex --all --json listed no drive"
n=0
while [ "$n" -lt "$drives" ]; do
  same "drive$n" --drive "$n" --json
  n=$((n + 1))
done
echo "check_capture: $drives drives, --all and each --drive N replayed"

# An anonymised capture: every serial text the report showed (the descriptor's and the probes'),
# four characters or longer, must be gone from it in plain and in hexadecimal form.
LC_ALL=C "$TOLVEX" --all --json --capture "$dir/anon.capture.json" --anonymize > /dev/null 2>&1
LC_ALL=C "$TOLVEX" --all --json --replay "$dir/anon.capture.json" > "$dir/anon.out" 2> "$dir/anon.err"
busybox grep -q "no answer" "$dir/anon.err" && fail "anonymised capture: $(busybox cat "$dir/anon.err")"
serials() { busybox grep -A1 "$1" "$dir/all.out" | busybox sed -n 's/^ *"text": "\(.*\)",$/\1/p' | busybox sort -u; }
hex() { printf '%s' "$1" | busybox od -An -tx1 | busybox tr -d ' \n'; }
# The descriptor's serial stands in the plain capture as it came, which shows the search finds one.
serials '^        "serial": {' > "$dir/descriptor-serials"
while read -r serial; do
  [ ${#serial} -ge 4 ] || continue
  busybox grep -qF "$(hex "$serial")" "$dir/all.capture.json" || fail "serial $serial not found in the plain capture"
done < "$dir/descriptor-serials"
serials '"serial": {' > "$dir/serials"
checked=0
while read -r serial; do
  [ ${#serial} -ge 4 ] || continue
  for form in "$serial" "$(hex "$serial")"; do
    busybox grep -qF "$form" "$dir/anon.capture.json" && fail "the anonymised capture still holds $form"
  done
  busybox grep -qF "$serial" "$dir/anon.out" && fail "the anonymised replay still shows $serial"
  checked=$((checked + 1))
done < "$dir/serials"
[ "$checked" -gt 0 ] || fail "no serial number to look for"
echo "check_capture: $checked serial numbers absent from the anonymised capture"

# Every identifier the drive set configured (the serials of its table, of the device and of the
# unit) and every world wide name or EUI-64 the kernel read from a drive (its wwid): none may be
# left in the anonymised capture as text, in hexadecimal, or in hexadecimal with each pair of bytes
# the other way round at either alignment (ATA strings and words).
swap() { busybox sed 's/\([0-9a-f][0-9a-f]\)\([0-9a-f][0-9a-f]\)/\2\1/g'; }
forms() {  # $1: the identifier's bytes in hexadecimal
  echo "$1"
  echo "$1" | swap
  echo "$1" | busybox cut -c3- | swap
}
: > "$dir/identifiers"
if [ -n "$TOLVEX_EXPECTED" ] && [ -f "$TOLVEX_EXPECTED" ]; then
  busybox awk -F'\t' 'NR > 1 { print $8; print $9 }' "$TOLVEX_EXPECTED" | busybox grep -v '^-$' | busybox sort -u \
    > "$dir/identifiers"
fi
busybox cat /sys/block/*/device/wwid /sys/block/*/wwid 2>/dev/null |
  busybox sed -n 's/^[ne][au][ai]\.\([0-9a-fA-F]\{8,\}\)$/\1/p' | busybox tr 'A-F' 'a-f' | busybox sort -u > "$dir/wwns"
identifiers=0 found=0
while read -r id; do
  [ ${#id} -ge 4 ] || continue
  identifiers=$((identifiers + 1))
  busybox grep -qF "$id" "$dir/anon.capture.json" && fail "the anonymised capture still holds $id"
  for form in $(forms "$(hex "$id")"); do
    busybox grep -qF "$form" "$dir/all.capture.json" && found=$((found + 1))
    busybox grep -qF "$form" "$dir/anon.capture.json" && fail "the anonymised capture still holds $id as $form"
  done
done < "$dir/identifiers"
while read -r wwn; do
  identifiers=$((identifiers + 1))
  for form in $(forms "$wwn"); do
    busybox grep -qF "$form" "$dir/all.capture.json" && found=$((found + 1)) && echo "check_capture: world wide name $wwn in the plain capture as $form"
    busybox grep -qF "$form" "$dir/anon.capture.json" && fail "the anonymised capture still holds the world wide name $wwn as $form"
  done
done < "$dir/wwns"
[ "$found" -gt 0 ] || fail "none of the $identifiers identifiers found in the plain capture: the search looks for nothing"
echo "check_capture: $identifiers identifiers ($(busybox wc -l < "$dir/wwns") world wide names) absent from the anonymised capture, $found forms of them in the plain one"
exit $failed
