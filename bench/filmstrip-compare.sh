#!/usr/bin/env bash
# Cold filmstrip thumbnails from 12-megapixel originals: our scheduler (two decodes at a time) beside
# libvips' thumbnail of the same files in the bench's own process, two at a time (the bench prints both
# and the ratio ours / anchor; no tool process is timed). Then the strip's scroll-frame
# time (median and 95th percentile of one page step's repaint while the thumbnails decode) over the same
# files in both placements. The files are a few sources made with vips and copied, $COUNT of them
# (default 2000).
#
#   bench/filmstrip-compare.sh [build folder]
set -euo pipefail

build=${1:-build}
bench="$build/bench/bench_FilmstripThumbBench"
scroll="$build/bench/bench_FilmstripScrollBench"
for program in "$bench" "$scroll"; do
  [[ -x "$program" ]] || { echo "missing $program (build the filmstrip benches first)" >&2; exit 2; }
done
count=${COUNT:-2000}
work=$(mktemp -d "${TMPDIR:-/tmp}/kelmora-filmstrip-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src" "$work/photos"
for k in 0 1 2; do
  # A smooth 4000 x 3000 picture with a little grain, so the files have a camera's size, not noise's.
  vips xyz "$work/src/xy$k.v" 4000 3000
  vips extract_band "$work/src/xy$k.v" "$work/src/x$k.v" 0
  vips linear "$work/src/x$k.v" "$work/src/l$k.v" "$((k + 1)).0" "$((k * 20))" --uchar
  vips gaussnoise "$work/src/n$k.v" 4000 3000 --mean 0 --sigma 6
  vips add "$work/src/l$k.v" "$work/src/n$k.v" "$work/src/s$k.v"
  vips bandjoin "$work/src/s$k.v $work/src/s$k.v $work/src/l$k.v" "$work/src/rgb$k.v"
  vips cast "$work/src/rgb$k.v" "$work/src/c$k.v" uchar
  vips copy "$work/src/c$k.v" "$work/src/source$k.jpg[Q=90]" --interpretation srgb
done
for ((i = 0; i < count; i++)); do
  cp "$work/src/source$((i % 3)).jpg" "$work/photos/$(printf 'IMG_%05d.jpg' "$i")"
done
echo "files: $count x $(vipsheader -f width "$work/photos/IMG_00000.jpg")x$(vipsheader -f height "$work/photos/IMG_00000.jpg")"

sync -f "$work"  # this file system only: the copies reach the disk before anything is timed
"$bench" "$work/photos"
"$scroll" "$work/photos"
