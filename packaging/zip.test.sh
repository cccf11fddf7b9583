#!/usr/bin/env bash
# The Windows zip of one cross build: builds it (CPack) and lists it, then checks that it holds
# every program the build made in frontends/ (each stripped and of the build's width), the Windows
# readme README.txt and LICENSE.txt with Windows line ends, and nothing else.
#
#   packaging/zip.test.sh BUILD_DIR      (a configured mingw-i686 or mingw-x64 build)
#
# The zip is named for the programs' width as Windows users know it: tolvex-VERSION-windows-x86.zip
# (32-bit) or -x64.zip (64-bit).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath "${1:?usage: zip.test.sh BUILD_DIR}")
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"; }
objdump=$(cache CMAKE_OBJDUMP)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")

failures=0
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
work=$(mktemp -d /tmp/tolvex-zip.XXXXXX)
trap 'rm -rf "$work"' EXIT

cmake --build "$build_dir" --target package >/dev/null
# The programs: every .exe the front ends' folders hold that no test runs.
(cd "$build_dir" && ctest --show-only=json-v1) | python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    for word in test.get("command", []):
        if word.lower().endswith(".exe"):
            print(word)' | sort -u >"$work/test-programs"
find "$build_dir/frontends" -name '*.exe' -not -path '*/CMakeFiles/*' | sort | comm -23 - "$work/test-programs" \
  >"$work/program-files"
xargs -r -n1 basename <"$work/program-files" | sort >"$work/programs"
# The zip is named for its programs' width as Windows names it (the System page, the download
# pages): x64 for 64-bit programs, x86 for 32-bit ones; not the compiler's target name (i686).
format=$("$objdump" -f "$(head -1 "$work/program-files")" | sed -n 's/.*file format //p')
case $format in pei-x86-64) width=x64 ;; pei-i386) width=x86 ;; *) width="(a program of format '$format')" ;; esac
zip=$build_dir/tolvex-$version-windows-$width.zip
top=tolvex-$version-windows-$width
check "the zip is named for its programs' width: $(basename "$zip")" test -f "$zip"
[ -f "$zip" ] || { ls "$build_dir"/*.zip 2>/dev/null | sed 's/^/  made instead: /'; echo "zip.test: $failures failures"; exit 1; }
echo "$zip:"
cmake -E tar tvf "$zip" | sed 's/^/  /'
(cd "$work" && cmake -E tar xf "$zip")

(cd "$work/$top" && find . -mindepth 1 | sed 's|^\./||' | sort) >"$work/held"
check "holds the programs $(tr '\n' ' ' <"$work/programs")and the two texts, nothing else" \
  cmp -s "$work/held" <(cat "$work/programs" - <<<$'LICENSE.txt\nREADME.txt' | sort)
check "at least one program" test -s "$work/programs"

while read -r program; do
  file=$work/$top/$program
  check "$program is a $format program" bash -c '"$1" -f "$2" | grep -q "file format $3\$"' _ "$objdump" "$file" "$format"
  check "$program is stripped" bash -c '"$1" -t "$2" | grep -qx "no symbols"' _ "$objdump" "$file"
  # A version resource, where a program has one, names the licence (its strings are UTF-16).
  strings -el "$file" >"$work/strings"
  if grep -qx FileDescription "$work/strings"; then
    check "$program's version resource names the MIT licence" bash -c '
      grep -A1 -x LegalCopyright "$1" | grep -qx "Copyright (c) 2026 The Drive Tolvex Utility developers. MIT License."' \
      _ "$work/strings"
  fi
done <"$work/programs"

crlf() { [ "$(grep -c $'\r$' "$1")" = "$(wc -l <"$1")" ]; }  # every line feed follows a carriage return
check "LICENSE.txt is LICENSE with CRLF line ends" bash -c \
  'cmp -s <(tr -d "\r" <"$1") <(tr -d "\r" <"$2")' _ "$source_dir/LICENSE" "$work/$top/LICENSE.txt"
check "LICENSE.txt has CRLF line ends" crlf "$work/$top/LICENSE.txt"

# README.txt: the readme for a Windows user, not the developers' README.
readme=$work/$top/README.txt
check "README.txt has CRLF line ends" crlf "$readme"
tr -d '\r' <"$readme" >"$work/readme"
check "README.txt is no copy of the developers' README" bash -c '! cmp -s "$1" "$2"' _ "$work/readme" "$source_dir/README.md"
check "README.txt names this version and width" grep -qF "Drive Tolvex Utility $version for Windows ($width)" "$work/readme"
case $width in x64) words=64-bit ;; x86) words=32-bit ;; esac
check "README.txt says the zip is for $words Windows" grep -qF "This zip is for $words Windows." "$work/readme"
for said in tolvex2.exe tolvex.exe '"Run as administrator"' 'tolvex.exe --all --json' '--replay' \
            'SmartScreen' 'unknown publisher' 'developers@tolvex.org' 'MIT License' 'LICENSE.txt'; do
  check "README.txt says $said" grep -qF -- "$said" "$work/readme"
done
for unsaid in 'tools/run.sh' 'bash ' 'apt-get' '.md' 'build/'; do
  check "README.txt does not say $unsaid" bash -c '! grep -qF -- "$1" "$2"' _ "$unsaid" "$work/readme"
done
# Every file it names is in the zip.
grep -oE '[A-Za-z0-9_-]+\.(exe|txt)' "$work/readme" | grep -vx cmd.exe | sort -u >"$work/named"  # the system's cmd.exe aside
check "every file README.txt names is beside it: $(tr '\n' ' ' <"$work/named")" \
  bash -c 'while read -r f; do [ -e "$2/$f" ] || { echo "  not in the zip: $f"; exit 1; }; done <"$1"' _ "$work/named" "$work/$top"

echo "zip.test: $failures failures"
[ $failures = 0 ]
