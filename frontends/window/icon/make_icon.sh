#!/usr/bin/env bash
# Draws the program's icon (a drive with its platter and head) and writes the 48 x 48 PNG used on
# Linux and the 8-bit, 256-colour ICO used on Windows. Needs ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 48x48 xc:none \
  -fill '#4a5560' -stroke '#1e252b' -strokewidth 1 -draw 'roundrectangle 4,2 43,45 5,5' \
  -fill '#c9d1d8' -stroke '#8b97a1' -draw 'circle 24,20 24,5' \
  -fill '#e9eef2' -stroke none -draw 'circle 24,20 24,11' \
  -fill '#4a5560' -stroke '#1e252b' -draw 'circle 24,20 24,17' \
  -stroke '#e0a020' -strokewidth 3 -draw 'line 37,36 27,23' \
  -fill '#e0a020' -stroke '#1e252b' -strokewidth 1 -draw 'circle 37,36 37,33' \
  -fill '#000080' -stroke none -draw 'rectangle 8,39 22,42' \
  -fill '#2ec44a' -draw 'circle 38,41 38,40' \
  PNG32:tolvex.png
# A palette image keeps the ICO entry at 8 bits per pixel; transparency goes to the AND mask.
convert tolvex.png -background none -alpha on -colors 255 -type PaletteAlpha tolvex.ico
