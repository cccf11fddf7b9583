#!/bin/sh
# The window with more rights than its caller (PKEXEC_UID set, as pkexec sets it), on a virtual
# display: a toolkit plugin the caller offers through options or variables never loads, the
# link, clicked, opens through the launcher as the caller, never as root, and the window neither
# waits on nor sends a cookie from an X authority file that is not the caller's, nor connects to a
# display that is not this machine's by number.
# Usage: privilege.test.sh TOLVEX2 PLUGIN_DIR LAUNCHER.in CAPTURE
set -u
program=$1
plugins=$2
launcher_in=$3
capture=$4
for tool in Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: no $tool"; exit 77; }
done
work=$(mktemp -d)
pids=
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A free display, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 800x700x24 -dpi 96 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids="$pids $!"
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "SKIP: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 77; }
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
uid=$(id -u)

# The window of this run on the display: its X id, once it is mapped (boxes answered).
window_of() {
  for _ in $(seq 100); do
    for candidate in $(xdotool search --onlyvisible --name '^Drive Tolvex Utility$' 2>/dev/null); do
      if xprop -id "$candidate" _NET_WM_WINDOW_TYPE | grep -q DIALOG; then
        xdotool key --window "$candidate" Return 2>/dev/null
      else
        echo "$candidate"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}
# Ends the window with this X id (the run's own process).
close_window() {
  pid=$(xdotool getwindowpid "$1" 2>/dev/null) && kill "$pid" 2>/dev/null
  sleep 0.3
}

# 1. The toolkit's options: -plugin NAME loads a plugin from the program's folder (a copy of the
# window beside the plugin stands for any folder the toolkit searches).
mkdir -p "$work/app/generic"
cp "$program" "$work/app/tolvex2"
cp "$plugins/generic/"* "$work/app/generic/"
status=0
PKEXEC_UID=$uid timeout 20 "$work/app/tolvex2" -plugin "evil:$work/mark-option" --replay "$capture" \
  >"$work/out" 2>"$work/err" &
runner=$!
pids="$pids $runner"
for _ in $(seq 30); do [ -e "$work/mark-option" ] && break; kill -0 "$runner" 2>/dev/null || break; sleep 0.1; done
[ -e "$work/mark-option" ] && fail "-plugin loaded the caller's plugin: $(cat "$work/mark-option")"
if kill -0 "$runner" 2>/dev/null; then
  fail "the window started with the toolkit's -plugin option"
  w=$(window_of) && close_window "$w"
fi
wait "$runner" 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "-plugin: status $status, not the refusal's 2"
grep -q "unknown option '-plugin'" "$work/err" || fail "-plugin: said '$(cat "$work/err")'"

# 2. The toolkit's variables: a plugin path and a plugin to load, with no option at all.
PKEXEC_UID=$uid QT_PLUGIN_PATH=$plugins QT_QPA_GENERIC_PLUGINS="evil:$work/mark-variable" \
  "$program" --replay "$capture" >"$work/out" 2>"$work/err" &
pids="$pids $!"
if w=$(window_of); then
  [ -e "$work/mark-variable" ] && fail "QT_PLUGIN_PATH loaded the caller's plugin: $(cat "$work/mark-variable")"
  close_window "$w"
else
  fail "the window did not open on the display: $(cat "$work/err")"
fi

# 3. The link: the launcher asks a stand-in pkexec, which starts the window as pkexec does (a
# cleared environment with PKEXEC_UID, only descriptors 0 to 2, and a PATH of root's, where an
# xdg-open would run as root); the launcher's own xdg-open is the user's.
mkdir "$work/bin" "$work/rootbin"
cat >"$work/bin/pkexec" <<SCRIPT
#!/bin/sh
exec env -i DISPLAY="\$DISPLAY" PKEXEC_UID=$uid PATH="$work/rootbin" HOME=/root "\$@" --replay "$capture" \
  3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-
SCRIPT
printf '#!/bin/sh\necho "root $*" >>"%s"\n' "$work/opened" >"$work/rootbin/xdg-open"
printf '#!/bin/sh\necho "user $*" >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
# The launcher runs for a user, not root, whoever runs the test.
printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
sed "s|@TOLVEX2_INSTALLED_PROGRAM@|$program|" "$launcher_in" >"$work/tolvex2-pkexec"
chmod +x "$work/bin/pkexec" "$work/rootbin/xdg-open" "$work/bin/xdg-open" "$work/bin/id" "$work/tolvex2-pkexec"
PATH="$work/bin:$PATH" "$work/tolvex2-pkexec" >"$work/launcher.out" 2>"$work/launcher.err" &
launcher=$!
pids="$pids $launcher"
if w=$(window_of); then
  sleep 0.3
  # Label1 at 96 dots per inch: 7, 379, 337 x 21.
  xdotool mousemove --window "$w" 175 389 click 1
  for _ in $(seq 50); do [ -s "$work/opened" ] && break; sleep 0.1; done
  close_window "$w"
  wait "$launcher" 2>/dev/null
  # One address, opened by the launcher's (the user's) xdg-open.
  [ "$(cat "$work/opened" 2>/dev/null | wc -l)" -eq 1 ] && grep -q "^user [a-z][a-z0-9+.-]*://" "$work/opened" ||
    fail "the link opened as '$(cat "$work/opened" 2>/dev/null)', not as the user"
else
  fail "the launcher's window did not open: $(cat "$work/launcher.err")"
fi

# 4. The display and its X authority: the caller names a file the window reads with root's rights
# and a display it sends the cookie found there to. A listener stands for a display any local user
# can serve: TCP 127.0.0.1:60NN and the abstract socket of :NN, both free to bind for anyone.
if command -v python3 >/dev/null 2>&1; then
  cat >"$work/listen.py" <<'PYTHON'
import os, select, socket, sys
log, ready = sys.argv[1], sys.argv[2]
for n in range(40, 100):
    if os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
        continue
    tcp, unix = socket.socket(), socket.socket(socket.AF_UNIX)
    try:
        tcp.bind(("127.0.0.1", 6000 + n))
        unix.bind(f"\0/tmp/.X11-unix/X{n}")
    except OSError:
        tcp.close(); unix.close()
        continue
    break
else:
    sys.exit("no free display number")
tcp.listen(); unix.listen()
with open(ready + ".new", "w") as f:
    f.write(str(n))
os.rename(ready + ".new", ready)
while True:
    for server in select.select([tcp, unix], [], [])[0]:
        client, _ = server.accept()
        client.settimeout(1)
        with open(log, "ab") as f:
            f.write(b"connection\n")
            try:
                while chunk := client.recv(4096):
                    f.write(chunk)
            except OSError:
                pass
        client.close()
PYTHON
  : >"$work/heard"
  python3 "$work/listen.py" "$work/heard" "$work/listening" 2>"$work/listen.err" &
  pids="$pids $!"
  for _ in $(seq 50); do [ -s "$work/listening" ] && break; sleep 0.1; done
fi
if [ -s "$work/listening" ]; then
  n=$(cat "$work/listening")
  # A cookie for any display (family FamilyWild, no address, no number), only the test's user may
  # read it; the secret is text, so that the listener's log shows it.
  secret=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
  printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020%s' "$secret" >"$work/cookie"
  chmod 600 "$work/cookie"
  mkfifo "$work/fifo"
  # Some other user's id: the cookie is not the caller's.
  other=65534
  [ "$uid" -eq "$other" ] && other=65533
  # privileged CALLER DISPLAY XAUTHORITY: the window as pkexec starts it, its status in $status,
  # what it said in $work/err.
  privileged() {
    status=0
    env -i PKEXEC_UID="$1" DISPLAY="$2" XAUTHORITY="$3" HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      timeout 10 "$program" --replay "$capture" </dev/null >"$work/out" 2>"$work/err" || status=$?
  }
  # refused WHAT CALLER DISPLAY XAUTHORITY: ends with 1 at once, says so in one line, and the
  # listener hears nothing.
  refused() {
    what=$1
    shift
    : >"$work/heard"
    privileged "$@"
    sleep 0.3
    [ "$status" -eq 1 ] || fail "$what: status $status, not 1 (124: it hung)"
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^tolvex2: refused " "$work/err" ||
      fail "$what: said '$(cat "$work/err")'"
    [ -s "$work/heard" ] && fail "$what: the listener heard: $(tr -c '[:print:]\n' . <"$work/heard")"
  }
  refused "a FIFO as the X authority" "$uid" ":$(head -n 1 "$work/display")" "$work/fifo"
  refused "root's cookie to localhost:$n" "$other" "localhost:$n" "$work/cookie"
  refused "root's cookie to :$n" "$other" ":$n" "$work/cookie"
  refused "the caller's cookie to localhost:$n" "$uid" "localhost:$n" "$work/cookie"
  ln -s "$work/cookie" "$work/link"
  refused "a link to the caller's cookie" "$uid" ":$n" "$work/link"
  # The caller's own cookie to a local display is sent: the listener does hear a cookie.
  : >"$work/heard"
  privileged "$uid" ":$n" "$work/cookie"
  sleep 0.3
  grep -aq "$secret" "$work/heard" ||
    fail "the caller's own cookie did not reach the display: status $status, '$(cat "$work/err")'"
else
  fail "no listener for the display: $(cat "$work/listen.err" 2>/dev/null)"
fi

[ "$failures" -eq 0 ] && echo "privileged window: ok"
exit "$failures"
