#!/bin/sh
# The alerting rules under promtool: their syntax (check rules), the hand-written unit tests
# (test rules), those tests held to the program's own labels and to every alert, and the rules on
# what the program writes for every capture (alert_series.py). Without promtool (Debian's
# prometheus), skipped (77).
#
#   alert_rules.test.sh RULES TEST PYTHON TOLVEX FIXTURES
set -u
rules=$1 test=$2 python=$3 tolvex=$4 fixtures=$5
promtool=${PROMTOOL:-promtool}
command -v "$promtool" >/dev/null || { echo "alert_rules: no promtool (Debian's prometheus); skipped"; exit 77; }
series=$(dirname "$0")/alert_series.py
work=$(mktemp -d /tmp/tolvex-alert-rules.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
check() { # check DESCRIPTION COMMAND...
  what=$1; shift
  if "$@" >"$work/log" 2>&1; then echo "ok: $what"; else sed 's/^/  /' "$work/log"; echo "FAIL: $what"; failures=$((failures + 1)); fi
}

check "promtool check rules: $(basename "$rules")" "$promtool" check rules "$rules"
check "promtool test rules: $(basename "$test")" "$promtool" test rules "$test"
check "its drives are the program's, and every alert fires and stays silent in it" \
  "$python" "$series" check-test "$rules" "$test" --program "$tolvex" --fixtures "$fixtures"
# What the program itself writes for each capture raises exactly the alerts alert_series.py
# expects of it.
check "the program's series of every capture" sh -c '
  "$1" "$2" program-test "$3" --program "$4" --fixtures "$5" >"$6/program_alerts.test.yml" &&
  "$7" test rules "$6/program_alerts.test.yml"' _ "$python" "$series" "$rules" "$tolvex" "$fixtures" "$work" "$promtool"

echo "alert_rules.test: $failures failures"
[ $failures = 0 ]
