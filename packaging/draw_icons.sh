#!/usr/bin/env bash
# Draws the program's icon for the hicolor theme with ImageMagick, at the usual sizes:
#   packaging/icons/<N>x<N>/org.quenda.Quenda.png
# The drawing is the logo of tools/art/draw_startup_art.sh (a rounded navy tile, an amber "Q", a receipt edge),
# drawn at 1024 px and scaled down, so every size is sharp. The results are committed; run again after a change.
set -euo pipefail
cd "$(dirname "$0")/.."
medium=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The logo's 192 px drawing, every measure times 16/3 (192 -> 1024).
convert -size 1024x1024 xc:none -fill '#12324a' -draw "roundrectangle 43,43 981,981 192,192" \
    -fill '#e8a33d' -font "$medium" -pointsize 704 -gravity center -annotate +0-21 'Q' \
    -fill '#ffffff' -draw "rectangle 277,800 747,843" \
    "$tmp/icon.png"
for size in 16 22 24 32 48 64 128 256 512; do
    mkdir -p "packaging/icons/${size}x${size}"
    convert "$tmp/icon.png" -filter Lanczos -resize "${size}x${size}" -strip -define png:color-type=6 \
        "PNG32:packaging/icons/${size}x${size}/org.quenda.Quenda.png"
done
ls -l packaging/icons/*/
