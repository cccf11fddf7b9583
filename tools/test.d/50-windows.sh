#!/usr/bin/env bash
# The Windows program cross-built with MinGW-w64 for 32 and 64 bits, and every test of both builds
# run under Wine on a virtual X display: headless, no prompts, in a throw-away Wine prefix; then
# the zip of each width (packaging/zip.test.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."

for preset in mingw-i686 mingw-x64; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done

export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d /tmp/tolvex-wine.XXXXXX)
export WINEPREFIX
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT

status=0
xvfb-run -a -s "-screen 0 1024x768x24" bash -euo pipefail -c '
  wineboot -i >/dev/null 2>&1
  # Wine draws the window frames itself: Xvfb has no window manager to wait for.
  wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  status=0
  ctest --preset mingw-i686 || status=1
  ctest --preset mingw-x64 || status=1
  exit $status
' || status=1

# The zip of each width, as a Windows user downloads it.
for preset in mingw-i686 mingw-x64; do
  bash packaging/zip.test.sh "build/$preset" || status=1
done
exit $status
