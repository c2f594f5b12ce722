#!/usr/bin/env bash
# Times pasting another program's picture: a 6000 x 4000 (24 MP) PNG offered on the clipboard, read
# into a 24-bit picture, the one with transparency laid on white. The photo-like picture (plasma,
# fixed seed) is pasted as RGBA with transparency (an alpha ramp) and as the same picture opaque
# (RGB, no alpha); beside each, libvips and ImageMagick decode the same PNG to 8-bit RGB on white.
#
# The sides are timed as scripts/bench-common.sh describes, interleaved round by round: Canvello
# inside bench_clipboard (--time paste), the PNG's bytes in memory before the clock; libvips inside
# ref_vips (pngload-white: from the bytes in memory, flattened on white when the PNG has alpha, made
# resident); ImageMagick by its wall time decoding and flattening to null:, less the same for a
# 16 x 16 PNG of the same kind in the same round. Decoding a PNG is sequential on every side; the
# rows run at 1 and at 4 threads all the same.
#
# Usage: scripts/bench-clipboard-paste.sh [ROUNDS]      (default 5; BUILD=folder measures that build as it is)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repeat=${1:-5}
# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"

bench_setup clipboard vips:libvips-tools cjpeg:libjpeg-turbo-progs
make_plasma_photo
# The alpha ramps from clear at the left to opaque at the right.
"$im" "$work/photo.ppm" \( -size 4000x6000 gradient:black-white -rotate 90 \) -alpha off \
  -compose CopyOpacity -composite "PNG32:$work/rgba.png"
"$im" "$work/photo.ppm" "PNG24:$work/rgb.png"
"$im" "$work/rgba.png" -resize '16x16!' "PNG32:$work/small-rgba.png"
"$im" "$work/rgb.png" -resize '16x16!' "PNG24:$work/small-rgb.png"

magick_white_ms() { wall_less_ms "$(q "$im" "$2" -background white -flatten null:)" "$(q "$im" "$1" -background white -flatten null:)"; }

format='%-30s %19s %19s %13s %19s %13s\n'
for threads_now in 1 4; do
  bench_threads "$threads_now"
  echo
  thread_note "PNG decoding is sequential on every side"
  printf "$format" "24 MP PNG pasted" "Canvello min / med" "libvips" "Cv/vips" "ImageMagick" "Cv/IM"
  declare -A cv_min cv_med
  for kind in rgba rgb; do
    interleave "$(q cv_ms paste "$work/$kind.png" "" 1)" "$(q vips_ms pngload-white "$work/$kind.png")" \
      "$(q magick_white_ms "$work/$kind.png" "$work/small-$kind.png")"
    label=$([ "$kind" = rgba ] && echo "RGBA with transparency" || echo "RGB, the same opaque")
    table_row "$format" "$label" 0 1 2
    cv_min[$kind]=${side_min[0]} cv_med[$kind]=${side_med[0]}
  done
  echo "  Canvello, transparent / opaque: $(ratio "${cv_min[rgba]}" "${cv_min[rgb]}") (min) / $(ratio "${cv_med[rgba]}" "${cv_med[rgb]}") (median)"
done
echo
echo "Each cell: minimum / median over $rounds interleaved rounds, in ms; ratios Canvello / other (below 1 is faster)."
echo "Files: $(stat -c %s "$work/rgba.png" | awk '{ printf "%.1f MB", $1 / 1e6 }') RGBA, $(stat -c %s "$work/rgb.png" | awk '{ printf "%.1f MB", $1 / 1e6 }') RGB."
closing_notes
