#!/usr/bin/env bash
# Installs the Debian packages one job needs, by profile. Run as root (it calls apt-get).
#
#   tools/deps.sh [--list] [PROFILE...]      (no profile: all)
#
# Profiles:
#   run      build the program and run it on this machine (tools/run.sh)
#   test     build everything and run every test (tools/test.sh)
#   windows  cross-build the Windows programs and their zips, and test them under Wine
#   docs     take the pictures in docs/ (screenshots, icon); add run or test to build first
#   bench    the comparison with smartctl in bench/
#   install  what the installed programs call at run time (the window's launcher)
#   all      every list
#
# The lists are tools/packages.d/*.txt, one package a line, "#" starts a comment. The first line of
# a list names the profiles it belongs to, "# profiles: run test"; a list without that line belongs
# to test. A package may stand in several lists. Packages of priority "required" (coreutils, sed,
# grep, mawk, dpkg, apt, util-linux and the like) are on every Debian system and are not listed.
#
# --list prints the packages of the profiles, one a line, and installs nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list_only=no
if [ "${1:-}" = --list ]; then list_only=yes; shift; fi
[ $# -gt 0 ] || set -- all
known="run test windows docs bench install all"
for profile in "$@"; do
  case " $known " in *" $profile "*) ;; *) echo "deps: unknown profile $profile (one of: $known)" >&2; exit 2 ;; esac
done

profiles_of() { # the profiles the list file $1 declares
  sed -n '1s/^# *profiles: *//p' "$1" | grep . || echo test
}
files=()
for file in "$here"/packages.d/*.txt; do
  for profile in "$@"; do
    if [ "$profile" = all ] || profiles_of "$file" | tr ' ' '\n' | grep -qx "$profile"; then
      files+=("$file")
      break
    fi
  done
done
mapfile -t wanted < <(cat "${files[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
if [ $list_only = yes ]; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "deps ($*): everything is installed"
  exit 0
fi
echo "deps ($*): installing ${missing[*]}"
# 32-bit Wine needs the i386 architecture.
if printf '%s\n' "${missing[@]}" | grep -q -e ':i386$' -e '^wine32'; then
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
fi
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
