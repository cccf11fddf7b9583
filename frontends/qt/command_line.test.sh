#!/bin/sh
# The window's command line, as a user meets it on a terminal: --help and --version print and end
# with 0, an unknown or repeated option is refused with 2, and without a display the window says
# so in one line and ends with 1 (never Qt's abort). Usage: command_line.test.sh TOLVEX2
set -u
program=$1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# expect STATUS STREAM FIRST-LINE ARGS...: the status and the first line of stdout or stderr.
expect() {
  want_status=$1 stream=$2 want_line=$3
  shift 3
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" >"$out" 2>"$err" </dev/null || status=$?
  [ "$status" -eq "$want_status" ] || fail "'$*': status $status, not $want_status"
  line=$(head -n 1 "$stream")
  [ "$line" = "$want_line" ] || fail "'$*': said '$line', not '$want_line'"
}

expect 0 "$out" "Usage: tolvex2 [--replay FILE]" --help
expect 0 "$out" "tolvex2 (Drive Tolvex Utility) $(sed -n 's/^project(DriveTolvexUtility VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")" --version
expect 2 "$err" "tolvex2: unknown option '--bogus'" --bogus
expect 2 "$err" "tolvex2: option --replay may be given once" --replay a.json --replay b.json
expect 2 "$err" "tolvex2: unknown option '-platform'" -platform offscreen
expect 1 "$err" "tolvex2: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); on a terminal, use tolvex"
[ "$(wc -l <"$err")" -eq 1 ] || fail "without a display: $(wc -l <"$err") lines"
# A display that is named but not there: one line, status 1.
status=0
DISPLAY=:239 "$program" >"$out" 2>"$err" </dev/null || status=$?
[ "$status" -eq 1 ] || fail "an unreachable display: status $status"
[ "$(wc -l <"$err")" -eq 1 ] && grep -q "^tolvex2: the window cannot open (.*); on a terminal, use tolvex$" "$err" ||
  fail "an unreachable display: said '$(cat "$err")'"

[ "$failures" -eq 0 ] && echo "command line: ok"
exit "$failures"
