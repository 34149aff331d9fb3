#!/usr/bin/env bash
# Draws the sales-screen skin with ImageMagick (the results are committed; run again after a change):
#   assets/classic/pos_base.png            the 970 x 600 canvas behind the sales screen
#   assets/classic/pos_botoes_*.png        button sprite sheets: three stacked states of equal height,
#                                          normal on top, selected in the middle, a pressed spare below
#                                          ("_peq" sheets are drawn for small buttons)
#   assets/classic/tolvek-logo.png         the maker's mark of the brand header
set -euo pipefail
cd "$(dirname "$0")/../.."
out=assets/classic
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# ---- base canvas ------------------------------------------------------------------------------
# Dark slate behind everything, a paper-white ticket column on the left, recessed wells where the
# fields, keypad, categories and articles sit (their rectangles are the sales screen's).
convert -size 970x600 gradient:'#243543'-'#16222c' \
    \( -size 970x600 radial-gradient:'rgba(255,255,255,0.10)'-'rgba(255,255,255,0)' -geometry +240-180 \) \
    -compose screen -composite -compose over \
    -fill '#0e1821' -draw "roundrectangle 280,6 464,76 7,7" \
    -fill '#0e1821' -draw "roundrectangle 476,8 879,74 7,7" \
    -fill '#0e1821' -draw "roundrectangle 883,12 966,80 6,6" \
    -fill '#0e1821' -draw "roundrectangle 280,86 464,334 7,7" \
    -fill '#0e1821' -draw "roundrectangle 280,336 464,589 7,7" \
    -fill '#0e1821' -draw "roundrectangle 476,86 959,589 7,7" \
    -fill '#1b2a36' -draw "roundrectangle 479,89 956,586 5,5" \
    -fill '#1b2a36' -draw "roundrectangle 283,339 461,586 5,5" \
    "$tmp/base.png"
# The ticket column: warm paper with a faint perforated edge on its right side.
convert -size 280x600 gradient:'#fbfaf6'-'#efece4' "$tmp/paper.png"
perf=()
for y in $(seq 6 12 594); do perf+=(-draw "circle 277,$y 277,$((y + 2))"); done
convert "$tmp/paper.png" -fill '#cfc9bb' "${perf[@]}" \
    -fill '#e4dfd3' -draw "rectangle 0,0 279,84" \
    -fill '#d9d3c5' -draw "rectangle 0,84 279,85" \
    -fill '#c9c2b2' -draw "rectangle 10,196 270,197" \
    "$tmp/paper2.png"
convert "$tmp/base.png" "$tmp/paper2.png" -geometry +0+0 -composite -strip -depth 8 "$out/pos_base.png"

# ---- button sprite sheets ------------------------------------------------------------------------
# sheet NAME TOP BOTTOM SELTOP SELBOTTOM WIDTH STATEHEIGHT
sheet() {
    local name=$1 top=$2 bottom=$3 seltop=$4 selbottom=$5 w=$6 h=$7
    local r=$((h / 6))
    for state in normal selected pressed; do
        local a=$top b=$bottom
        case $state in
        selected) a=$seltop b=$selbottom ;;
        pressed) a=$bottom b=$top ;;
        esac
        convert -size "${w}x${h}" xc:none \
            \( -size "${w}x${h}" gradient:"$a"-"$b" \) \
            \( -size "${w}x${h}" xc:none -fill white -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) $r,$r" \) \
            -compose dst-in -delete 0 -composite \
            -compose over \
            -fill 'rgba(255,255,255,0.28)' -draw "roundrectangle 2,1 $((w - 3)),$((h / 2)) $r,$r" \
            -fill none -stroke 'rgba(0,0,0,0.35)' -strokewidth 1 \
            -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) $r,$r" \
            "$tmp/$name-$state.png"
    done
    convert "$tmp/$name-normal.png" "$tmp/$name-selected.png" "$tmp/$name-pressed.png" -append -strip -depth 8 \
        "$out/$name.png"
}
#     name                     normal top/bottom      selected top/bottom
sheet pos_botoes_linha_a       '#5fb15b' '#2f7a2c'    '#ffd36b' '#e09a12' 240 90
sheet pos_botoes_linha_b       '#4fa3c9' '#21678c'    '#ffd36b' '#e09a12' 240 90
sheet pos_botoes_linha_c       '#e0674f' '#a53322'    '#ffd36b' '#e09a12' 240 90
sheet pos_botoes_linha_d       '#9a7bd1' '#5f4596'    '#ffd36b' '#e09a12' 240 90
sheet pos_botoes_linha_e       '#f2b544' '#c07a12'    '#ffe29a' '#e8a33d' 240 90
sheet pos_botoes_linha_a_peq   '#5fb15b' '#2f7a2c'    '#ffd36b' '#e09a12' 120 90
sheet pos_botoes_linha_b_peq   '#4fa3c9' '#21678c'    '#ffd36b' '#e09a12' 120 90
sheet pos_botoes_linha_c_peq   '#e0674f' '#a53322'    '#ffd36b' '#e09a12' 120 90
sheet pos_botoes_linha_d_peq   '#9a7bd1' '#5f4596'    '#ffd36b' '#e09a12' 120 90
sheet pos_botoes_linha_e_peq   '#f2b544' '#c07a12'    '#ffe29a' '#e8a33d' 120 90
sheet pos_botoes_azul_peq      '#3f82c4' '#1d4f86'    '#ffd36b' '#e09a12' 120 90
sheet pos_botoes_cinza_peq     '#76848f' '#46525c'    '#ffd36b' '#e09a12' 120 90

# ---- maker's mark --------------------------------------------------------------------------------
convert -size 96x96 xc:none -fill '#e8731d' -draw "roundrectangle 4,4 91,91 20,20" \
    -fill '#ffffff' -draw "rectangle 22,24 74,36" -draw "rectangle 42,24 54,76" \
    -fill '#ffd9b8' -draw "circle 70,70 70,62" \
    -strip -depth 8 "$out/tolvek-logo.png"
ls -l "$out"
