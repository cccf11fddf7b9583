#!/usr/bin/env bash
# Rewrites the expected outputs of every capture fixture from its capture: the built tolvex replays
# NAME.capture.json in the form it was recorded in (--all, or --drive N for a one-drive fixture, as
# the old expected JSON says) and its output becomes the new expected file:
#
#   NAME.expected.json   --json, with --health for a fixture recorded with the health
#   NAME.expected.prom   --prometheus; its one line that changes from run to run,
#                        tolvex_inventory_timestamp_seconds, is kept with the value 0 (the check,
#                        frontends/terminal/check_prometheus.py, holds the real one to the time of
#                        the run instead)
#   NAME.expected.txt    --details --health, the text that holds every other text form's lines
#                        (a fixture recorded with the health only)
#
# The fixtures in the folder itself were recorded with --health (tools/make_capture_fixtures.sh on
# the emulated machine; health-*, by the program over its scripted drives); those in its format1/
# were recorded in the old format before the health existed, and are replayed without it. A fixture
# recorded with the health is also replayed in the other text forms (the list, the report,
# --identity, --health), each of which must print nothing on standard error.
# A replay is the same program over the same answers, so the result is what the program prints on
# the emulated machine today, byte for byte. Use it when a report line, a JSON member, a series or
# a text changes, and read the difference before committing it; when the program sends other
# requests, record the captures again instead (tools/make_capture_fixtures.sh), since an old
# capture holds no answer for a new request. It ends with status 1, and leaves that fixture's file
# as it was, when a replay lacks an answer or says something on standard error where it must not.
# With -g the health fixtures are first recorded again by the program over its scripted drives
# (build/ci/frontends/terminal/tolvex_make_health_fixture, frontends/terminal/make_health_fixture.test.cpp).
#
#   tools/bless_fixtures.sh [-g] [-p PROGRAM] [-d FOLDER]
#     PROGRAM  default build/ci/frontends/terminal/tolvex
#     FOLDER   default backends/capture/fixtures
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/ci/frontends/terminal/tolvex
fixtures=$root/backends/capture/fixtures
record=false
while getopts "gp:d:" option; do
  case $option in
    g) record=true ;;
    p) program=$OPTARG ;;
    d) fixtures=$OPTARG ;;
    *) exit 2 ;;
  esac
done
[ -x "$program" ] || { echo "bless_fixtures: no program $program (build the ci preset first)" >&2; exit 2; }

if $record; then
  "$(dirname "$program")/tolvex_make_health_fixture" "$fixtures/health-failing.capture.json"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
# replay OUTPUT OPTIONS...: the replay of $capture into $work/OUTPUT, its standard error into
# $work/OUTPUT.err. A drive that failed in the recorded run fails again (status 1, 4 for a failing
# drive): only what it says counts. It is refused when it lacks an answer (said on standard error,
# or in a health verdict of the output) or, for a fixture recorded with the health, says anything
# on standard error at all; then the fixture keeps every file as it was (a missing health answer
# leaves the exposition without the drive's health and no word of it).
replay() {
  local output=$1
  shift
  LC_ALL=C "$program" "$@" --replay "$capture" > "$work/$output" 2> "$work/$output.err" || true
  if grep -q "no answer" "$work/$output.err" "$work/$output" || { $health && [ -s "$work/$output.err" ]; }; then
    echo "bless_fixtures: $(basename "$capture") (${*:-the list}): the capture lacks answers or the replay complained: record it again" >&2
    cat "$work/$output.err" >&2
    refused=true
  fi
}
keep() {
  if cmp -s "$work/$1" "$stem.$1"; then return; fi
  cp "$work/$1" "$stem.$1"
  echo "bless_fixtures: $(basename "$stem.$1") rewritten ($2)"
}

shopt -s nullglob
for capture in "$fixtures"/*.capture.json "$fixtures"/format1/*.capture.json; do
  stem=${capture%.capture.json}
  health=true
  case $capture in "$fixtures"/format1/*) health=false ;; esac
  # The form of the recorded run: a drive reported without the list has no list line.
  form=$(python3 -c '
import json, sys
try:
    drives = json.load(open(sys.argv[1]))["drives"]
except FileNotFoundError:  # a new fixture: recorded with --all
    drives = []
print("--all" if not drives or drives[0]["listLine"] is not None else "--drive %d" % drives[0]["index"])
' "$stem.expected.json")
  scope=${form#--all}
  json_options="$form --json"
  $health && json_options="$json_options --health"
  refused=false
  # shellcheck disable=SC2086
  replay expected.json $json_options
  # shellcheck disable=SC2086
  replay expected.prom $scope --prometheus
  sed -i 's/^tolvex_inventory_timestamp_seconds .*/tolvex_inventory_timestamp_seconds 0/' "$work/expected.prom"
  if $health; then
    # shellcheck disable=SC2086
    replay expected.txt $form --details --health
    # The other text forms, checked alone: --details --health holds their lines.
    for options in "" "$form" "$scope --identity" "$form --health"; do
      # shellcheck disable=SC2086
      replay text $options
    done
  fi
  if $refused; then
    status=1
    continue
  fi
  keep expected.json "$json_options"
  keep expected.prom "$scope --prometheus"
  if $health; then keep expected.txt "$form --details --health"; fi
done
exit $status
