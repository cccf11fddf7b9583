#!/bin/sh
# The desktop entry's launcher with stand-ins for pkexec, id, xdg-open and the window: the window
# starts with administrator rights when polkit grants them, and without them, telling the window
# why, when polkit cannot ask for a password; a run that needs no rights never asks; the addresses
# the privileged window asks for are opened by the launcher, as the user, and nothing else is.
# Usage: launcher.test.sh SOURCE_DIR
set -eu
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/caps"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The window: records how it was started (rights, reason, arguments), writes $WINDOW_SAYS to its
# standard output and ends with $WINDOW_STATUS.
cat >"$work/tolvex2" <<'SCRIPT'
#!/bin/sh
echo "${FAKE_PRIVILEGED:-user} ${TOLVEX2_LAUNCHER_REASON:-} $*" >>"$RUNS"
[ -n "${WINDOW_SAYS:-}" ] && printf "$WINDOW_SAYS"
exit "${WINDOW_STATUS:-0}"
SCRIPT
# pkexec: grants ("run"), or fails as pkexec does without an agent (127) or when dismissed (126).
# Like pkexec, it passes on only standard input, output and error.
cat >"$work/bin/pkexec" <<'SCRIPT'
#!/bin/sh
echo "pkexec $*" >>"$RUNS"
case $PKEXEC in
  run) FAKE_PRIVILEGED=root "$@" 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; exit $? ;;
  127) echo "Error executing command as another user: No authentication agent found." >&2; exit 127 ;;
  126) echo "Error executing command as another user: Request dismissed" >&2; exit 126 ;;
esac
SCRIPT
# xdg-open: records what it was asked to open.
printf '#!/bin/sh\necho "$*" >>"$OPENED"\n' >"$work/bin/xdg-open"
# id: a user, not root, whoever runs the test.
printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
chmod +x "$work/tolvex2" "$work/bin/pkexec" "$work/bin/xdg-open" "$work/bin/id"
sed "s|@TOLVEX2_INSTALLED_PROGRAM@|$work/tolvex2|" "$source_dir/tolvex2-pkexec.in" >"$work/tolvex2-pkexec"
chmod +x "$work/tolvex2-pkexec"

# run PKEXEC WINDOW_STATUS [ARGS...]: the launcher's status, what the window recorded, what it
# printed and what was opened. Only the stand-ins are on the PATH, so a pkexec of this machine
# never answers.
run() {
  pkexec_mode=$1
  window_status=$2
  shift 2
  : >"$work/runs"
  : >"$work/opened"
  status=0
  (cd "$work/caps" && PATH="$work/bin" PKEXEC=$pkexec_mode WINDOW_STATUS=$window_status \
    RUNS="$work/runs" OPENED="$work/opened" WINDOW_SAYS=${WINDOW_SAYS:-} \
    "$work/tolvex2-pkexec" "$@" >"$work/out" 2>"$work/err") || status=$?
  # The addresses are opened in the background: let them land.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    [ -z "${EXPECT_OPENED:-}" ] || [ "$(wc -l <"$work/opened")" -ge "$EXPECT_OPENED" ] && break
    sleep 0.1
  done
}
runs() { cat "$work/runs"; }

run run 0
[ "$status" -eq 0 ] || fail "granted: status $status"
[ "$(runs)" = "pkexec $work/tolvex2
root  " ] || fail "granted: window runs '$(runs)'"
[ ! -s "$work/err" ] || fail "granted: printed '$(cat "$work/err")'"

run run 3
[ "$status" -eq 3 ] || fail "the window's own status is the launcher's: $status"
[ "$(grep -c '^root' "$work/runs")" -eq 1 ] || fail "a window that ended with 3 was started again"

# The privileged window's addresses: plain http, https and file addresses are opened, as the
# user; anything else is not, and lines that are no address are passed on.
WINDOW_SAYS='https://example.invalid/docs\nfile:///usr/share/doc/tolvex/index.html\nhttp://a b/\nhttps://x/$(id)\nhttps://x/`id`\njavascript:alert(1)\n--help\nhttp://\nhello\n' \
  EXPECT_OPENED=2 run run 0
[ "$(sort "$work/opened")" = "file:///usr/share/doc/tolvex/index.html
https://example.invalid/docs" ] || fail "opened '$(cat "$work/opened")'"
[ "$(cat "$work/out")" = "javascript:alert(1)
--help
http://
hello" ] || fail "passed on '$(cat "$work/out")'"
[ "$status" -eq 0 ] || fail "with addresses: status $status"

for refused in 127 126; do
  run "$refused" 0
  [ "$status" -eq 0 ] || fail "pkexec $refused: status $status"
  [ "$(runs | tail -n 1)" = "user $refused " ] || fail "pkexec $refused: window runs '$(runs)'"
  grep -q "without administrator rights" "$work/err" || fail "pkexec $refused: says nothing: '$(cat "$work/err")'"
done

# No pkexec at all: the window still starts, and knows why it has no rights.
mv "$work/bin/pkexec" "$work/pkexec"
run run 0
[ "$(runs)" = "user no-pkexec " ] || fail "no pkexec: window runs '$(runs)'"
grep -q "without administrator rights" "$work/err" || fail "no pkexec: says nothing"
mv "$work/pkexec" "$work/bin/pkexec"

# What needs no rights never asks for them, and a replay file is named from where the user is.
for case in "--replay drives.json|user  --replay $work/caps/drives.json" \
            "--replay=drives.json|user  --replay=$work/caps/drives.json" \
            "--replay /tmp/abs.json|user  --replay /tmp/abs.json" \
            "--help|user  --help" "--version|user  --version" "--bogus|user  --bogus" \
            "-platform evil|user  -platform evil"; do
  args=${case%%|*}
  # shellcheck disable=SC2086
  run run 0 $args
  [ "$(runs)" = "${case#*|}" ] || fail "'$args': window runs '$(runs)'"
done

# The menu's entry starts the window through the launcher.
grep -qx 'Exec=tolvex2-pkexec' "$source_dir/tolvex2.desktop" || fail "the desktop entry bypasses the launcher"
# polkit asks every time: no grant that other programs of the session could ride on afterwards.
policy=$source_dir/org.tolvex.tolvex2.policy.in
grep -q 'auth_admin_keep\|auth_self_keep\|<allow_[a-z]*>yes<' "$policy" && fail "the polkit action keeps a grant"
[ "$(grep -c '<allow_[a-z]*>auth_admin</allow' "$policy")" -eq 3 ] || fail "the polkit action does not always ask"

[ "$failures" -eq 0 ] && echo "launcher: ok"
exit "$failures"
