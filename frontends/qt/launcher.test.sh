#!/bin/sh
# The desktop entry's launcher with stand-ins for pkexec, id and the window: the window starts with
# administrator rights when polkit grants them, and without them, saying why, when polkit cannot
# ask for a password. Usage: launcher.test.sh SOURCE_DIR
set -eu
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The window: records how it was started and ends with $WINDOW_STATUS.
cat >"$work/tolvex2" <<'SCRIPT'
#!/bin/sh
echo "${FAKE_PRIVILEGED:-user} $*" >>"$RUNS"
exit "${WINDOW_STATUS:-0}"
SCRIPT
# pkexec: grants ("run"), or fails as pkexec does without an agent (127) or when dismissed (126).
cat >"$work/bin/pkexec" <<'SCRIPT'
#!/bin/sh
case $PKEXEC in
  run) FAKE_PRIVILEGED=root "$@"; exit $? ;;
  127) echo "Error executing command as another user: No authentication agent found." >&2; exit 127 ;;
  126) echo "Error executing command as another user: Request dismissed" >&2; exit 126 ;;
esac
SCRIPT
# id: a user, not root, whoever runs the test.
printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
chmod +x "$work/tolvex2" "$work/bin/pkexec" "$work/bin/id"
sed "s|@TOLVEX2_INSTALLED_PROGRAM@|$work/tolvex2|" "$source_dir/tolvex2-pkexec.in" >"$work/tolvex2-pkexec"
chmod +x "$work/tolvex2-pkexec"

# run PKEXEC WINDOW_STATUS: the launcher's status, what the window recorded and what it printed.
# Only the stand-ins are on the PATH, so a pkexec of this machine never answers.
run() {
  : >"$work/runs"
  status=0
  PATH="$work/bin" PKEXEC=$1 WINDOW_STATUS=$2 RUNS="$work/runs" \
    "$work/tolvex2-pkexec" --arg >"$work/out" 2>"$work/err" || status=$?
}

run run 0
[ "$status" -eq 0 ] || fail "granted: status $status"
[ "$(cat "$work/runs")" = "root --arg" ] || fail "granted: window runs '$(cat "$work/runs")'"
[ ! -s "$work/err" ] || fail "granted: printed '$(cat "$work/err")'"

run run 3
[ "$status" -eq 3 ] || fail "the window's own status is the launcher's: $status"
[ "$(wc -l <"$work/runs")" -eq 1 ] || fail "a window that ended with 3 was started again"

for refused in 127 126; do
  run "$refused" 0
  [ "$status" -eq 0 ] || fail "pkexec $refused: status $status"
  [ "$(cat "$work/runs")" = "user --arg" ] || fail "pkexec $refused: window runs '$(cat "$work/runs")'"
  grep -q "without administrator rights" "$work/err" || fail "pkexec $refused: says nothing: '$(cat "$work/err")'"
done

# No pkexec at all: the window still starts.
rm "$work/bin/pkexec"
run run 0
[ "$(cat "$work/runs")" = "user --arg" ] || fail "no pkexec: window runs '$(cat "$work/runs")'"
grep -q "without administrator rights" "$work/err" || fail "no pkexec: says nothing"

# The menu's entry starts the window through the launcher.
grep -qx 'Exec=tolvex2-pkexec' "$source_dir/tolvex2.desktop" || fail "the desktop entry bypasses the launcher"

[ "$failures" -eq 0 ] && echo "launcher: ok"
exit "$failures"
