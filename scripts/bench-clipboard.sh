#!/usr/bin/env bash
# Times the files another program receives when it pastes a picture copied in Canvello: the PNG and
# the BMP that the clipboard's worker makes from the copied 24-bit picture, beside libvips's
# `pngsave --compression 1` and ImageMagick's PNG writer at compression level 1, on one photo-like
# picture (plasma, fixed seed) at 1.5, 24 and 96 MP. Every side writes its file into memory
# ($mem, /dev/shm) inside its time; the sizes of the files are printed beside the times.
#
# The sides are timed as scripts/bench-common.sh describes, interleaved round by round: Canvello
# inside bench_clipboard (--time), the picture loaded before the clock; libvips inside ref_vips, the
# picture resident before the clock; ImageMagick from .mpc, its wall time less a base in the same
# round that reads, negates every pixel and writes to null:. Each size is run at 1 and at 4 threads on
# every side (libvips and ImageMagick deflate a PNG on one thread whatever the setting).
#
# Usage: scripts/bench-clipboard.sh [ROUNDS]      (default 5; BUILD=folder measures that build as it is)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repeat=${1:-5}
# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"

bench_setup clipboard vips:libvips-tools cjpeg:libjpeg-turbo-progs
make_plasma_photo
for size in 1500x1000 6000x4000 12000x8000; do
  "$im" "$work/photo.ppm" -resize "$size!" -depth 8 "$work/p$size.ppm"
  "$im" "$work/p$size.ppm" -type truecolor "BMP3:$work/p$size.bmp"
  mapped_copies "$work/p$size.ppm"
done

format='%-22s %19s %19s %13s %19s %13s\n'
size_of() { stat -c %s "$1" | awk '{ printf "%.1f MB", $1 / 1e6 }'; }
for threads_now in 1 4; do
  bench_threads "$threads_now"
  echo
  thread_note "libvips and ImageMagick deflate on one thread"
  printf "$format" "picture, file" "Canvello min / med" "libvips PNG" "Cv/vips" "ImageMagick PNG" "Cv/IM"
  for size in 1500x1000 6000x4000 12000x8000; do
    p=$work/p$size
    interleave "$(q cv_ms png "$p.bmp" "$mem/cv.png" 1)" "$(q vips_ms pngsave "$p.v" "$mem/vips.png")" \
      "$(q magick_op_ms "$p.mpc" -o "$mem/im.png" -define png:compression-level=1)" \
      "$(q cv_ms bmp "$p.bmp" "$mem/cv.bmp" 1)"
    mp=$(awk -v s="$size" 'BEGIN { split(s, a, "x"); printf "%g MP", a[1] * a[2] / 1e6 }')
    table_row "$format" "$mp, PNG" 0 1 2
    # The BMP against the same PNG writers.
    bmp_min=${side_min[3]} bmp_med=${side_med[3]}
    side_min[0]=$bmp_min side_med[0]=$bmp_med
    table_row "$format" "$mp, BMP" 0 1 2
    # Sizes of the files of the last round.
    cv_png=$( "$bench" --time png "$p.bmp" "$mem/cv.png" 1 >/dev/null; size_of "$mem/cv.png")
    vips_ms pngsave "$p.v" "$mem/vips.png" >/dev/null
    "$im" "$p.mpc" -define png:compression-level=1 "$mem/im.png"
    "$bench" --time bmp "$p.bmp" "$mem/cv.bmp" 1 >/dev/null
    echo "  sizes: Canvello PNG $cv_png, BMP $(size_of "$mem/cv.bmp"); libvips PNG $(size_of "$mem/vips.png"); ImageMagick PNG $(size_of "$mem/im.png")"
    rm -f "$mem"/*.png "$mem"/*.bmp
  done
done
echo
echo "Each cell: minimum / median over $rounds interleaved rounds, in ms; ratios Canvello / other (below 1 is faster)."
echo "The BMP rows set the making of Canvello's BMP beside the same PNG writers (the X11 transfer to the other program is not in any row)."
closing_notes
