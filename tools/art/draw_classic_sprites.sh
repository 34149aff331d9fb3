#!/usr/bin/env bash
# Draws the button sprites of the sales screen (see draw_classic_sprites.cpp) with Qt's painter.
# Run it again after changing the drawing; the results are committed.
set -euo pipefail
cd "$(dirname "$0")/../.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck disable=SC2046 # pkg-config prints one word per flag
g++ -std=c++20 -fPIC -O1 -o "$tmp/draw" tools/art/draw_classic_sprites.cpp $(pkg-config --cflags --libs Qt6Gui)
mkdir -p assets/classic
"$tmp/draw" assets/classic
