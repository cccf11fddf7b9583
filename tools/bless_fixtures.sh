#!/usr/bin/env bash
# Rewrites every backends/capture/fixtures/NAME.expected.json and NAME.expected.prom from its
# NAME.capture.json: the built tolvex replays the capture in the form it was recorded in (--all,
# or --drive N for a one-drive fixture, as the old expected JSON says), once with --json and once
# with --prometheus, and its output becomes the new expected file. The exposition's one line that
# changes from run to run, tolvex_inventory_timestamp_seconds, is kept with the value 0; the check
# (frontends/terminal/check_prometheus.py) holds the real one to the time of the run instead.
# A replay is the same program over the same answers, so the result is what the program prints on
# the emulated machine today, byte for byte. Use it when a report line, a JSON member, a series or
# a text changes, and read the difference before committing it; when the program sends other
# requests, record the captures again instead (tools/make_capture_fixtures.sh), since an old
# capture holds no answer for a new request.
# A fixture named health-* was recorded with --health, and its expected JSON is of --json --health.
# With -g the health fixtures are first recorded again by the program over its scripted drives
# (build/ci/frontends/terminal/tolvex_make_health_fixture, frontends/terminal/make_health_fixture.test.cpp).
#
#   tools/bless_fixtures.sh [-g] [-p PROGRAM]     (default build/ci/frontends/terminal/tolvex)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/ci/frontends/terminal/tolvex
record=false
while getopts "gp:" option; do
  case $option in
    g) record=true ;;
    p) program=$OPTARG ;;
    *) exit 2 ;;
  esac
done
[ -x "$program" ] || { echo "bless_fixtures: no program $program (build the ci preset first)" >&2; exit 2; }

if $record; then
  "$(dirname "$program")/tolvex_make_health_fixture" "$root/backends/capture/fixtures/health-failing.capture.json"
fi

status=0
for capture in "$root"/backends/capture/fixtures/*.capture.json; do
  expected=${capture%.capture.json}.expected.json
  health=
  case $(basename "$capture") in health-*) health=--health ;; esac
  # The form of the recorded run: a drive reported without the list has no list line.
  form=$(python3 -c '
import json, sys
try:
    drives = json.load(open(sys.argv[1]))["drives"]
except FileNotFoundError:  # a new fixture: recorded with --all
    drives = []
print("--all" if not drives or drives[0]["listLine"] is not None else "--drive %d" % drives[0]["index"])
' "$expected")
  # A drive that failed in the recorded run fails again (status 1): only a missing answer counts.
  prometheus=${capture%.capture.json}.expected.prom
  for output in "$expected" "$prometheus"; do
    if [ "$output" = "$expected" ]; then
      options="$form --json $health"
    else
      options="${form#--all} --prometheus"
    fi
    # shellcheck disable=SC2086
    LC_ALL=C "$program" $options --replay "$capture" > "$output.new" 2> "$output.err" || true
    if grep -q "no answer" "$output.err"; then
      echo "bless_fixtures: $(basename "$capture"): the capture lacks answers: record it again" >&2
      cat "$output.err" >&2
      rm -f "$output.new" "$output.err"
      status=1
      continue
    fi
    rm -f "$output.err"
    if [ "$output" = "$prometheus" ]; then
      sed -i 's/^tolvex_inventory_timestamp_seconds .*/tolvex_inventory_timestamp_seconds 0/' "$output.new"
    fi
    if cmp -s "$output.new" "$output"; then
      rm -f "$output.new"
    else
      mv "$output.new" "$output"
      echo "bless_fixtures: $(basename "$output") rewritten ($options)"
    fi
  done
done
exit $status
