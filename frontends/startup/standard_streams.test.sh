#!/bin/sh
# A program started with standard output (or input, or error) closed: the file it opens next (a
# capture to replay) must not become that descriptor, or its report lines would be written into
# it. Watches each program's opens with strace. Usage: standard_streams.test.sh CAPTURE PROGRAM ARGS...
set -u
capture=$1
shift
if ! command -v strace >/dev/null 2>&1 || ! strace -o /dev/null true 2>/dev/null; then
  echo "SKIP: strace cannot trace here"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for closed in '>&-' '<&-' '2>&-' '<&- >&- 2>&-'; do
  : >"$work/log"
  eval "QT_QPA_PLATFORM=offscreen strace -f -qq -y -e trace=openat -o \"$work/log\" \"\$@\" --replay \"$capture\" $closed" \
    >/dev/null 2>&1
  # openat(AT_FDCWD</...>, "CAPTURE", O_RDONLY|O_CLOEXEC|O_PATH) = FD</CAPTURE>, then the open for
  # reading through /proc/self/fd/FD: every descriptor the capture gets.
  fds=$(grep -F -e "\"$capture\"" -e "<$capture>" "$work/log" | sed -n 's/.*= \([0-9][0-9]*\)\(<[^>]*>\)*$/\1/p')
  if [ -z "$fds" ]; then
    echo "FAIL: $1 $closed never opened $capture"
    failures=$((failures + 1))
  fi
  for fd in $fds; do
    if [ "$fd" -lt 3 ]; then
      echo "FAIL: $1 $closed opened the capture as descriptor $fd"
      failures=$((failures + 1))
    fi
  done
done
[ "$failures" -eq 0 ] && echo "$1: ok"
exit "$failures"
