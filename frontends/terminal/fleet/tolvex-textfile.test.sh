#!/bin/sh
# The textfile writer on a replayed capture, into a folder of the test's own.
#
#   tolvex-textfile.test.sh WRITER TOLVEX CAPTURE
set -u
writer=$1 tolvex=$2 capture=$3
folder=$(mktemp -d /tmp/tolvex-textfile.XXXXXX)
trap 'rm -rf "$folder"' EXIT
failures=0
check() { # check DESCRIPTION COMMAND...
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

# Under the service's umask (UMask=0077): the writer gives the file its mode itself.
(umask 077 && TOLVEX=$tolvex sh "$writer" "$folder" --replay "$capture")
check "a replay of every drive ends with status 0" test $? = 0
check "tolvex.prom holds the inventory" grep -q '^tolvex_inventory_complete 1$' "$folder/tolvex.prom"
check "... exactly what tolvex --prometheus wrote, apart from the time" sh -c '
  "$1" --prometheus --replay "$2" | grep -v "^tolvex_inventory_timestamp_seconds " >"$3/want"
  grep -v "^tolvex_inventory_timestamp_seconds " "$3/tolvex.prom" | cmp -s - "$3/want"' _ "$tolvex" "$capture" "$folder"
rm -f "$folder/want"
check "readable by the collector's user" test "$(stat -c %a "$folder/tolvex.prom")" = 644
check "no temporary file stays" test "$(ls -A "$folder")" = tolvex.prom

cp "$folder/tolvex.prom" "$folder/before"
TOLVEX=$tolvex sh "$writer" "$folder" --bogus 2>/dev/null
check "a usage error passes its status 2 on" test $? = 2
check "... and keeps the last inventory" cmp -s "$folder/before" "$folder/tolvex.prom"
rm -f "$folder/before"
check "... and no temporary file" test "$(ls -A "$folder")" = tolvex.prom

echo "tolvex-textfile.test: $failures failures"
[ $failures = 0 ]
