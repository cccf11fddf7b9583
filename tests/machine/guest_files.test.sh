#!/usr/bin/env bash
# guest.sh's copy_in (guest_files.bash) under the shell options guest.sh runs with: every kind of
# -b FILE is copied to its path in the guest's tree, and none stops the caller. A folder whose last
# file is no program once ended guest.sh at its -b loop.
#
#   guest_files.test.sh
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d /tmp/tolvex-guest-files.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# copy_in PATH in a guest.sh of its own: its status, and the guest tree in $work/root.
copy() {
  rm -rf "$work/root" && mkdir "$work/root"
  bash -c '
    set -Eeuo pipefail
    me=guest.sh root=$1
    trap '\''echo "$me: line $LINENO: \"$BASH_COMMAND\" failed" >&2'\'' ERR
    die_usage() { echo "$me: $*" >&2; exit 2; }
    . "$2"
    copy_in "$3"
    echo "after copy_in"' _ "$work/root" "$here/guest_files.bash" "$1" >"$work/out" 2>&1
}
check() { # check DESCRIPTION PATH TEST...: copy_in PATH goes on to the caller's next command, and TEST holds
  local what=$1 path=$2; shift 2
  if copy "$path" && grep -qx "after copy_in" "$work/out" && "$@"; then
    echo "ok: $what"
  else
    echo "FAIL: $what"; sed 's/^/  /' "$work/out"; failures=$((failures + 1))
  fi
}
in_guest() { [ -e "$work/root$1" ]; }

program=$(command -v ls)  # a dynamically linked program, with its libraries
libc=$(ldd "$program" | awk '$1 ~ /^libc\.so/ {print $3}')
[ -n "$libc" ] || { echo "guest_files.test: $program names no libc; skipped"; exit 77; }

mkdir -p "$work/texts/sub" "$work/mixed"
echo text >"$work/texts/readme"
echo more >"$work/texts/sub/notes"
cp "$program" "$work/mixed/program"
echo text >"$work/mixed/zz-readme"
printf '#!/bin/sh\necho hi\n' >"$work/script"
printf '#!%s/no-such-shell\necho hi\n' "$work" >"$work/orphan-script"
chmod +x "$work/script" "$work/orphan-script"

check "a folder of texts only: copied, and the caller goes on" "$work/texts" \
  in_guest "$work/texts/sub/notes"
check "a folder with a program and a text: the program's libraries come along" "$work/mixed" \
  bash -c '[ -x "$1$2/mixed/program" ] && [ -e "$1$2/mixed/zz-readme" ] && [ -e "$1$3" ]' _ "$work/root" "$work" "$libc"
check "a program alone" "$program" in_guest "$libc"
check "a text file alone" "$work/texts/readme" in_guest "$work/texts/readme"
check "a shell script: busybox stands in for its interpreter" "$work/script" in_guest "$work/script"
check "a script whose interpreter this machine lacks: copied, with a warning" "$work/orphan-script" \
  bash -c '[ -e "$1$2/orphan-script" ] && grep -q "which this machine lacks" "$3"' _ "$work/root" "$work" "$work/out"
copy "$work/none"
if [ $? != 2 ] || ! grep -q "no such file" "$work/out"; then
  echo "FAIL: a path that does not exist is a usage error"; failures=$((failures + 1))
else
  echo "ok: a path that does not exist is a usage error"
fi

echo "guest_files.test: $failures failures"
[ $failures = 0 ]
