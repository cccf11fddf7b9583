#!/usr/bin/env bash
# Draws every size of the program's icon from tolvex.svg: the PNGs of the Linux icon theme
# (hicolor/<N>x<N>/apps/tolvex2.png; tolvex.png is the 48-pixel one the window carries), and
# tolvex.ico for Windows with 16, 20, 24, 32, 40, 48, 64 and 256 pixels (32-bit colour with alpha;
# 256 stored as PNG, as Windows reads it). Needs rsvg-convert (librsvg2-bin) and icotool
# (icoutils). The results are committed, so a build needs neither.
#
#   make_icon.sh [OUT_DIR]     (default: this folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(realpath -m "${1:-$here}")
mkdir -p "$out"
rm -rf "$out/hicolor"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$out/hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$here/tolvex.svg" -o "$out/hicolor/${size}x${size}/apps/tolvex2.png"
done
cp "$out/hicolor/48x48/apps/tolvex2.png" "$out/tolvex.png"
sizes=$(mktemp -d)
trap 'rm -rf "$sizes"' EXIT
for size in 16 20 24 32 40 48 64 256; do
  rsvg-convert -w "$size" -h "$size" "$here/tolvex.svg" -o "$sizes/$size.png"
done
icotool -c -o "$out/tolvex.ico" "$sizes"/{16,20,24,32,40,48,64}.png --raw="$sizes/256.png"
