#!/bin/sh
# The system calls a unit's SystemCallFilter= lets through, one a line, as this machine's systemd
# defines its groups (systemd-analyze syscall-filter): the allow list of its first line and of
# every other line without "~", less the calls of every "~" line, in the order systemd reads them;
# nothing for a unit without SystemCallFilter=.
#
#   service_syscalls.sh UNIT
set -eu
unit=$1

expand() { # the calls of the names and @groups given, groups opened to the last level
  for item in "$@"; do
    case $item in
      @*) # "@group", then its calls and groups indented, "# ..." comment lines among them
          # shellcheck disable=SC2046
          expand $(systemd-analyze syscall-filter --no-pager "$item" | sed -n '2,$ { s/#.*//; s/^ *//; /^$/d; p; }') ;;
      *) echo "$item" ;;
    esac
  done
}

allowed=$(mktemp) && trap 'rm -f "$allowed" "$allowed.new"' EXIT
first=yes
sed -n 's/^SystemCallFilter=//p' "$unit" | while read -r line; do
  case $line in
    "~"*) [ $first = no ] || { echo "service_syscalls: $unit: the first SystemCallFilter= is no allow list" >&2; exit 1; }
          # shellcheck disable=SC2086
          expand ${line#"~"} | sort -u | comm -23 "$allowed" - >"$allowed.new" ;;
    *) # shellcheck disable=SC2086
       { cat "$allowed"; expand $line; } | sort -u >"$allowed.new" ;;
  esac
  mv "$allowed.new" "$allowed"
  first=no
done
# A unit without a filter gives an empty list, which the service's check refuses.
cat "$allowed"
