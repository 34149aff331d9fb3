#!/usr/bin/env bash
# Draws the start-up pictures with ImageMagick:
#   assets/classic/pos_loading_art_clean.png  the splash background (stretched over the window)
#   assets/classic/pos_loading_paga.gif       the animated "paying" badge (shown centred, 260 x 260)
# Run it again after changing the drawing; the results are committed.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=assets/classic
mkdir -p "$out"
fonts=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF
regular=$fonts/Roboto-Regular.ttf
medium=$fonts/Roboto-Medium.ttf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Splash: deep navy to teal, soft light from the centre and the word mark.
convert -size 1600x1000 gradient:'#0b1f30'-'#134e5e' -rotate 0 "$tmp/base.png"
convert -size 1600x1000 radial-gradient:'rgba(255,255,255,0.18)'-'rgba(255,255,255,0)' "$tmp/glow.png"
convert "$tmp/base.png" "$tmp/glow.png" -compose screen -composite \
    -fill '#e8a33d' -draw "roundrectangle 96,842 104,918 4,4" \
    -font "$medium" -pointsize 64 -fill '#ffffff' -annotate +128+900 'Quenda' \
    -font "$regular" -pointsize 26 -fill 'rgba(255,255,255,0.72)' -annotate +132+940 'Ponto de venda · Restauração e retalho' \
    -strip -depth 8 "$out/pos_loading_art_clean.png"

# Badge: an amber disc with a card and contactless waves; an arc turns around it.
frames=()
for i in $(seq 0 17); do
    # an open arc drawn as short segments (ImageMagick 6 closes stroked arcs and polylines)
    arc=()
    while read -r seg; do arc+=(-draw "line $seg"); done < <(awk -v a="$((i * 20))" 'BEGIN {
        p = 3.14159265 / 180; r = 108
        for (d = 0; d < 100; d += 4)
            printf "%.1f,%.1f %.1f,%.1f\n", 130 + r * cos((a + d) * p), 130 + r * sin((a + d) * p),
                   130 + r * cos((a + d + 4) * p), 130 + r * sin((a + d + 4) * p) }')
    wave=$(( (i / 3) % 4 ))
    waves=()
    for k in 1 2 3; do
        [ $wave -ge $k ] || continue
        while read -r seg; do waves+=(-draw "line $seg"); done < <(awk -v k="$k" 'BEGIN {
            p = 3.14159265 / 180; r = 8 + 14 * k
            for (d = -40; d < 40; d += 8)
                printf "%.1f,%.1f %.1f,%.1f\n", 160 + r * cos(d * p), 126 + r * sin(d * p),
                       160 + r * cos((d + 8) * p), 126 + r * sin((d + 8) * p) }')
    done
    f="$tmp/frame_$(printf %02d "$i").png"
    convert -size 260x260 xc:none \
        -fill '#12324a' -stroke '#0b1f30' -strokewidth 2 -draw "circle 130,130 130,16" \
        -fill none -stroke '#e8a33d' -strokewidth 10 -draw "stroke-linecap round" "${arc[@]}" \
        -fill '#ffffff' -stroke none -draw "roundrectangle 58,92 158,160 10,10" \
        -fill '#134e5e' -draw "rectangle 58,106 158,120" \
        -fill '#e8a33d' -draw "roundrectangle 70,132 92,148 3,3" \
        -fill none -stroke '#ffffff' -strokewidth 6 -draw "stroke-linecap round" \
        "${waves[@]}" \
        -stroke none -fill '#ffffff' -font "$medium" -pointsize 22 -gravity center -annotate +0+72 'Quenda' \
        "$f"
    frames+=("$f")
done
convert -delay 6 -loop 0 -dispose background "${frames[@]}" "$out/pos_loading_paga.gif"


# Logo: a rounded navy tile with an amber "Q" and a receipt edge.
convert -size 192x192 xc:none -fill '#12324a' -draw "roundrectangle 8,8 184,184 36,36" \
    -fill '#e8a33d' -font "$medium" -pointsize 132 -gravity center -annotate +0-4 'Q' \
    -fill '#ffffff' -draw "rectangle 52,150 140,158" \
    -strip -depth 8 assets/logo.png
ls -l "$out" assets/logo.png
