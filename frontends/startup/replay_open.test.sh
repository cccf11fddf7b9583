#!/bin/sh
# The attack: a user links the name root is asked to replay (a bug report's capture) to a device or
# a FIFO. A device's own open does things (a watchdog arms, a tape rewinds, a serial port toggles its
# lines), so the program must refuse the name without ever opening what it leads to for reading or
# writing: only an O_PATH open of it may appear. Watches every open with strace, whose -y names the
# file each returned descriptor is. Usage: replay_open.test.sh PROGRAM [ARGS...]
set -u
if ! command -v strace >/dev/null 2>&1 || ! strace -o /dev/null true 2>/dev/null; then
  echo "SKIP: strace cannot trace here"
  exit 77
fi
# A sanitizer build's leak check cannot run under a tracer and would end the program with status 1.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/fifo"
ln -s /dev/zero "$work/device-link"
ln -s "$work/fifo" "$work/fifo-link"
ln -s device-link "$work/link-to-link"
failures=0
# NAME TARGET KIND PROGRAM [ARGS...]: replays the link NAME, which leads to TARGET, a KIND.
check() {
  name=$1 target=$2 kind=$3
  shift 3
  : >"$work/log"
  QT_QPA_PLATFORM=offscreen timeout 60 strace -f -qq -y -e trace=open,openat,openat2 -o "$work/log" \
    "$@" --replay "$work/$name" >/dev/null 2>"$work/err" </dev/null
  status=$?
  # openat(AT_FDCWD, "...", O_RDONLY|O_CLOEXEC|O_PATH) = 3</dev/zero>
  opened=$(grep -F "<$target>" "$work/log" | grep -E '= [0-9]+<[^<]*>$' | grep -v 'O_PATH')
  problem=
  grep -qF "\"$work/$name\"" "$work/log" || problem="it never looked at the name"
  [ -z "$opened" ] || problem="it opened $target for more than its path: $opened"
  [ "$status" -eq 2 ] || problem="$problem${problem:+; }exit status $status, not 2"
  grep -qF "not a regular file (a $kind)" "$work/err" ||
    problem="$problem${problem:+; }no refusal of a $kind: $(cat "$work/err")"
  if [ -n "$problem" ]; then
    echo "FAIL: $1 --replay $name: $problem"
    failures=$((failures + 1))
  fi
}
check device-link /dev/zero device "$@"
check fifo-link "$work/fifo" FIFO "$@"
check link-to-link /dev/zero device "$@"
[ "$failures" -eq 0 ] && echo "$1: ok"
exit "$failures"
