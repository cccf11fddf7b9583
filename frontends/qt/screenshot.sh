#!/usr/bin/env bash
# Takes a screenshot of the real window on a virtual display: starts Xvfb and a window manager,
# runs tolvex2 on this machine's drives (or with the ARGUMENTs, --replay FILE say), selects the
# first drive, clicks the button and saves the screen around the window.
# Usage: [LINE=N] screenshot.sh PROGRAM OUTPUT.png [DPI [SCHEME [ARGUMENT...]]]
# SCHEME: light (the toolkit's own colours, the default), dark (qt6ct's "darker" palette) or
# high-contrast (white on black, yellow links); the palettes need the qt6ct platform theme, as a
# desktop without its own theme sets one.
set -euo pipefail
program=$1
output=$2
dpi=${3:-96}
scheme=${4:-light}
shift $(($# < 4 ? $# : 4))
display=:$((90 + RANDOM % 9))
work=$(mktemp -d)
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop EXIT

# A palette in QPalette's role order: WindowText Button Light Midlight Dark Mid Text BrightText
# ButtonText Base Window Shadow Highlight HighlightedText Link LinkVisited AlternateBase NoRole
# ToolTipBase ToolTipText PlaceholderText.
high_contrast="#ffffffff, #ff000000, #ffffffff, #ffc0c0c0, #ff808080, #ffa0a0a0, #ffffffff, #ffffffff, \
#ffffffff, #ff000000, #ff000000, #ff000000, #ff1aebff, #ff000000, #ffffff00, #ffffff00, #ff202020, \
#ff000000, #ff000000, #ffffffff, #ffc0c0c0"
case $scheme in
  light) ;;
  dark | high-contrast)
    compgen -G '/usr/lib/*/qt6/plugins/platformthemes/libqt6ct.so' >/dev/null ||
      { echo "the $scheme scheme needs qt6ct (Debian package qt6ct)"; exit 1; }
    mkdir -p "$work/config/qt6ct"
    if [ "$scheme" = dark ]; then
      palette=/usr/share/qt6ct/colors/darker.conf
    else
      palette=$work/config/qt6ct/high-contrast.conf
      printf '[ColorScheme]\nactive_colors=%s\ninactive_colors=%s\ndisabled_colors=%s\n' \
        "$high_contrast" "$high_contrast" "$high_contrast" >"$palette"
    fi
    printf '[Appearance]\ncolor_scheme_path=%s\ncustom_palette=true\nstyle=Fusion\n' "$palette" \
      >"$work/config/qt6ct/qt6ct.conf"
    export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORMTHEME=qt6ct
    ;;
  *) echo "unknown scheme $scheme (light, dark or high-contrast)"; exit 2 ;;
esac

Xvfb "$display" -screen 0 800x700x24 -dpi "$dpi" -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# A window manager that honours the window's hints (no minimise or maximise button), if there is one.
for wm in metacity openbox; do
  if command -v "$wm" >/dev/null; then
    "$wm" >"$work/wm.log" 2>&1 &
    pids+=($!)
    sleep 1
    break
  fi
done
# The desktop's density, as a desktop announces it to its programs.
echo "Xft.dpi: $dpi" | xrdb -merge
"$program" "$@" >"$work/program.log" 2>&1 &
pids+=($!)
# The enumeration's error box, if any, comes before the window and has the same title: answer it
# (it is the dialog), then take the window.
window=
for _ in $(seq 100); do
  for candidate in $(xdotool search --onlyvisible --name '^Drive Tolvex Utility$' 2>/dev/null); do
    if xprop -id "$candidate" _NET_WM_WINDOW_TYPE | grep -q DIALOG; then
      echo "answering a message box"
      import -window root "${output%.png}-box.png"
      xdotool windowactivate --sync "$candidate" key Return || true
      sleep 0.3
    else
      window=$candidate
    fi
  done
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window"; cat "$work/program.log"; exit 1; }
sleep 0.5
scale() { echo $(( ($1 * dpi + 720) / 1440 )); }
# The first drive line (then LINE lines further down, if set), then the button, at their places
# in twips.
xdotool mousemove --window "$window" "$(scale 600)" "$(scale 200)" click 1
sleep 0.3
for _ in $(seq "${LINE:-0}"); do xdotool key --window "$window" Down; sleep 0.1; done
xdotool mousemove --window "$window" "$(scale 2600)" "$(scale 1100)" click 1
sleep 2
# Park the pointer outside the window, so the picture shows the window alone.
xdotool mousemove 790 690
sleep 0.3
# The client area's place on the screen, and the frame the window manager put around it.
info=$(xwininfo -id "$window")
X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
WIDTH=$(awk '/Width:/ {print $2}' <<<"$info")
HEIGHT=$(awk '/Height:/ {print $2}' <<<"$info")
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',' ; echo 0 0 0 0) || true
left=${left:-0} right=${right:-0} top=${top:-0} bottom=${bottom:-0}
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "$((WIDTH + left + right))x$((HEIGHT + top + bottom))+$((X - left))+$((Y - top))" +repage "$output"
echo "window $WIDTH x $HEIGHT at $X,$Y; saved $output"
