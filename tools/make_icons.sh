#!/usr/bin/env bash
# Redraws the icon files in icons/ from the splash page's badge: a rounded square with a 145deg
# blue gradient and "TR" in bold white. The PNGs are committed; run this only to change them.
# Every size is scaled down from one large drawing, so the small icons get smooth edges, and
# the files carry no time stamps, so a redraw of the same picture gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
master_size=2048
radius=$((master_size * 14 / 56))     # the badge's 14px corners on its 56px square
pointsize=$((master_size * 40 / 100))
kerning=$((pointsize * 2 / 100))      # letter spacing 0.02em

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size ${master_size}x${master_size} -define gradient:angle=145 \
  gradient:'#2563eb-#0ea5e9' -alpha set \
  \( -size ${master_size}x${master_size} xc:none -fill white \
     -draw "roundrectangle 0,0,$((master_size - 1)),$((master_size - 1)),$radius,$radius" \) \
  -compose DstIn -composite -compose Over \
  -font "$font" -pointsize $pointsize -kerning $kerning -fill white -gravity center \
  -annotate +0+0 'TR' \
  "PNG32:$work/master.png"

write_icon() {
  local size=$1 out=$2
  convert "$work/master.png" -filter Lanczos -resize ${size}x${size} -strip \
    -define png:exclude-chunks=date,time -define png:compression-level=9 "PNG32:$out"
}

write_icon 32 icons/32x32.png
write_icon 128 icons/128x128.png
write_icon 256 icons/128x128@2x.png
write_icon 512 icons/icon.png
