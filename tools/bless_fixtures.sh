#!/usr/bin/env bash
# Rewrites every backends/capture/fixtures/NAME.expected.json from its NAME.capture.json: the built
# tolvex replays the capture in the form it was recorded in (--all --json, or --drive N --json for
# a one-drive fixture, as the old expected file says) and its output becomes the new expected file.
# A replay is the same program over the same answers, so the result is what the program prints on
# the emulated machine today, byte for byte. Use it when a report line, a JSON member or a text
# changes; when the program sends other requests, record the captures again instead
# (tools/make_capture_fixtures.sh), since an old capture holds no answer for a new request.
#
#   tools/bless_fixtures.sh [-p PROGRAM]     (default build/ci/frontends/terminal/tolvex)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/ci/frontends/terminal/tolvex
while getopts "p:" option; do
  case $option in
    p) program=$OPTARG ;;
    *) exit 2 ;;
  esac
done
[ -x "$program" ] || { echo "bless_fixtures: no program $program (build the ci preset first)" >&2; exit 2; }

status=0
for capture in "$root"/backends/capture/fixtures/*.capture.json; do
  expected=${capture%.capture.json}.expected.json
  # The form of the recorded run: a drive reported without the list has no list line.
  form=$(python3 -c '
import json, sys
drives = json.load(open(sys.argv[1]))["drives"]
print("--all" if not drives or drives[0]["listLine"] is not None else "--drive %d" % drives[0]["index"])
' "$expected")
  # A drive that failed in the recorded run fails again (status 1): only a missing answer counts.
  # shellcheck disable=SC2086
  LC_ALL=C "$program" $form --json --replay "$capture" > "$expected.new" 2> "$expected.err" || true
  if grep -q "no answer" "$expected.err"; then
    echo "bless_fixtures: $(basename "$capture"): the capture lacks answers: record it again" >&2
    cat "$expected.err" >&2
    rm -f "$expected.new"
    status=1
  elif cmp -s "$expected.new" "$expected"; then
    rm -f "$expected.new"
  else
    mv "$expected.new" "$expected"
    echo "bless_fixtures: $(basename "$expected") rewritten ($form)"
  fi
  rm -f "$expected.err"
done
exit $status
