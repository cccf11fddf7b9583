#!/usr/bin/env bash
# Screenshot of the Windows program under Wine on a virtual X display, with a report of Wine's
# drive 0 in it. Needs a built build/mingw-i686, ImageMagick and x11-apps (xwd).
# Usage: take.sh [SCHEME [OUTPUT.png]]
# SCHEME: light (Wine's own colours, the default; docs/windows.png), dark or high-contrast (the
# system colours set as the Colors control panel stores them; docs/windows-SCHEME.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
scheme=${1:-light}
case $scheme in
  light) output=${2:-$root/docs/windows.png} ;;
  dark | high-contrast) output=${2:-$root/docs/windows-$scheme.png} ;;
  *) echo "unknown scheme $scheme (light, dark or high-contrast)"; exit 2 ;;
esac
exe=$root/build/mingw-i686/frontends/win32/tolvex2.exe
work=$(mktemp -d /tmp/tolvex-shot.XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX=$work/prefix
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
i686-w64-mingw32-g++-posix -O2 -static -o "$work/drive_window.exe" "$root/frontends/win32/screenshot/drive_window.cpp"

# The system colours of each scheme, "red green blue" by the names the control panel stores.
colours=()
case $scheme in
  dark)
    colours=(ButtonFace "45 45 48" ButtonLight "70 70 74" ButtonHilight "90 90 94" ButtonShadow "25 25 27"
             ButtonDkShadow "10 10 10" ButtonText "240 240 240" Window "30 30 30" WindowText "240 240 240"
             WindowFrame "90 90 94" Hilight "0 120 215" HilightText "255 255 255" GrayText "150 150 150"
             ActiveTitle "45 45 48" GradientActiveTitle "45 45 48" TitleText "240 240 240"
             InactiveTitle "45 45 48" GradientInactiveTitle "45 45 48" InactiveTitleText "150 150 150"
             ActiveBorder "45 45 48" InactiveBorder "45 45 48" Scrollbar "45 45 48" Menu "45 45 48"
             MenuText "240 240 240" HotTrackingColor "102 179 255")
    ;;
  high-contrast)
    colours=(ButtonFace "0 0 0" ButtonLight "255 255 255" ButtonHilight "255 255 255" ButtonShadow "128 128 128"
             ButtonDkShadow "255 255 255" ButtonText "255 255 255" Window "0 0 0" WindowText "255 255 255"
             WindowFrame "255 255 255" Hilight "26 235 255" HilightText "0 0 0" GrayText "63 242 63"
             ActiveTitle "0 0 0" GradientActiveTitle "0 0 0" TitleText "255 255 255"
             InactiveTitle "0 0 0" GradientInactiveTitle "0 0 0" InactiveTitleText "255 255 255"
             ActiveBorder "255 255 255" InactiveBorder "255 255 255" Scrollbar "0 0 0" Menu "0 0 0"
             MenuText "255 255 255" HotTrackingColor "255 255 0")
    ;;
esac

export exe work root output
xvfb-run -a -s "-screen 0 800x600x24" bash -euo pipefail -c '
  wineboot -i >/dev/null 2>&1
  wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  while [ $# -ge 2 ]; do
    wine reg add "HKCU\\Control Panel\\Colors" /v "$1" /d "$2" /f >/dev/null 2>&1
    shift 2
  done
  wineserver -w
  wine "$exe" &
  read -r left top width height < <(wine "$work/drive_window.exe" | tr -d "\r")
  sleep 1
  xwd -root -silent > "$work/screen.xwd"
  convert "$work/screen.xwd" -crop "${width}x${height}+${left}+${top}" +repage "$output"
  wineserver -k
' bash "${colours[@]}"
echo "wrote $output"
