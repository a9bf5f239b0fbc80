#!/usr/bin/env bash
# Received-file thumbnails from 12-megapixel originals, JPEG and HEIC: the received rows' generator (two
# workers) at 56 pixels (a 28-point row at twice the density) beside `vipsthumbnail --size 56` on the
# same files in the same run (one process per file batch, two at a time through xargs -P2); prints
# thumbnails per second and the ratio (ratio > 1: ours is faster). The CLI pays for process starts that
# ours in-process does not, so its ratio is labelled unfair beside it. Then the phone's folder listing:
# ms per reply for a folder of 500 sub-folders.
#
#   bench/receive-compare.sh [build folder]
set -euo pipefail

build=${1:-build}
thumbs="$build/bench/bench_MediaThumbnailBench"
listing="$build/bench/bench_FolderListingBench"
for program in "$thumbs" "$listing"; do
  [[ -x "$program" ]] || { echo "missing $program (build the receive benches first)" >&2; exit 2; }
done
count=${COUNT:-40}
work=$(mktemp -d "${TMPDIR:-/tmp}/kelmora-receive-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src"
# A smooth 4000 x 3000 picture with a little grain, so the files have a camera's size, not noise's.
vips xyz "$work/src/xy.v" 4000 3000
vips extract_band "$work/src/xy.v" "$work/src/x.v" 0
vips linear "$work/src/x.v" "$work/src/l.v" 1.0 0 --uchar
vips gaussnoise "$work/src/n.v" 4000 3000 --mean 0 --sigma 6
vips add "$work/src/l.v" "$work/src/n.v" "$work/src/s.v"
vips bandjoin "$work/src/s.v $work/src/s.v $work/src/l.v" "$work/src/rgb.v"
vips cast "$work/src/rgb.v" "$work/src/c.v" uchar
vips copy "$work/src/c.v" "$work/src/source.jpg[Q=90]" --interpretation srgb
vips copy "$work/src/c.v" "$work/src/source.heic[Q=50]" --interpretation srgb

elapsed() {  # seconds a command takes
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

for kind in jpg heic; do
  mkdir -p "$work/$kind" "$work/out-$kind"
  for ((i = 0; i < count; i++)); do cp "$work/src/source.$kind" "$work/$kind/$(printf 'IMG_%04d' "$i").$kind"; done
  ours=$("$thumbs" "$work/$kind" 56)
  ourRate=$(sed -E 's/.*perSecond=([0-9.]+).*/\1/' <<<"$ours")
  vipsSeconds=$(elapsed bash -c "ls '$work/$kind'/* | xargs -P2 -n $((count / 2 > 0 ? count / 2 : 1)) \
    vipsthumbnail --size 56 -o '$work/out-$kind/%s.png'")
  vipsRate=$(echo "$count / $vipsSeconds" | bc -l)
  printf '%s: ours %s/s, vipsthumbnail %.1f/s, ratio %.2f (unfair: the CLI starts processes ours does not)\n' \
    "$kind" "$ourRate" "$vipsRate" \
    "$(echo "$ourRate / $vipsRate" | bc -l)"
done
"$listing" 50
