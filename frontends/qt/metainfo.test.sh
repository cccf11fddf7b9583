#!/usr/bin/env bash
# The AppStream metadata passes appstreamcli's validator (no network: the addresses are not
# fetched), as the build wrote it and as a build with a homepage writes it; only the latter names
# web addresses and the screenshot. Skips (77) without appstreamcli (package appstream).
#
#   metainfo.test.sh BUILT_METAINFO TEMPLATE CHANGELOG VERSION
set -uo pipefail
built=$1 template=$2 changelog=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
command -v appstreamcli >/dev/null || { echo "metainfo: no appstreamcli; skipped"; exit 77; }
failures=0
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
work=$(mktemp -d /tmp/tolvex-metainfo.XXXXXX)
trap 'rm -rf "$work"' EXIT
validate() { appstreamcli validate --no-net --pedantic "$1" >"$work/log" 2>&1 || { sed 's/^/  /' "$work/log"; return 1; }; }

check "the build's metadata is valid" validate "$built"
check "its release is the project's version, dated as the changelog's newest entry" \
  grep -qF "<release version=\"$version\" date=\"$(date -u -d "$(sed -n 's/^ -- .*  //p' "$changelog" | head -1)" +%F)\"/>" "$built"
cmake -DTEMPLATE="$template" -DOUTPUT="$work/with-home.metainfo.xml" -DHOMEPAGE=https://tolvex.example/project/ \
      -DVERSION="$version" -DCHANGELOG="$changelog" -P "$here/metainfo.cmake"
check "with a homepage it is valid too" validate "$work/with-home.metainfo.xml"
check "... and names the homepage" grep -qF '<url type="homepage">https://tolvex.example/project/</url>' "$work/with-home.metainfo.xml"
check "... and the window's picture beside it as the screenshot" \
  grep -qF '<image>https://tolvex.example/project/window.png</image>' "$work/with-home.metainfo.xml"
check "the launchable is the installed desktop entry" grep -qF '<launchable type="desktop-id">tolvex2.desktop</launchable>' "$built"
echo "metainfo.test: $failures failures"
[ $failures = 0 ]
