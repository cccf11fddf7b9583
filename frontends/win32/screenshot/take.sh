#!/usr/bin/env bash
# Screenshot of the Windows program under Wine on a virtual X display, with a report of Wine's
# drive 0 in it: docs/windows.png. Needs a built build/mingw-i686, ImageMagick and x11-apps (xwd).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
exe=$root/build/mingw-i686/frontends/win32/tolvex2.exe
work=$(mktemp -d /tmp/tolvex-shot.XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX=$work/prefix
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
i686-w64-mingw32-g++-posix -O2 -static -o "$work/drive_window.exe" "$root/frontends/win32/screenshot/drive_window.cpp"

export exe work root
xvfb-run -a -s "-screen 0 800x600x24" bash -euo pipefail -c '
  wineboot -i >/dev/null 2>&1
  wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  wine "$exe" &
  read -r left top width height < <(wine "$work/drive_window.exe" | tr -d "\r")
  sleep 1
  xwd -root -silent > "$work/screen.xwd"
  convert "$work/screen.xwd" -crop "${width}x${height}+${left}+${top}" +repage "$root/docs/windows.png"
  wineserver -k
'
echo "wrote $root/docs/windows.png"
