#!/usr/bin/env bash
# Converts one 24-megapixel JPEG with our engine beside the same work called directly on libvips and
# libheif in the same process (the bench prints both and the ratio, > 1: ours is slower), then a batch of
# $BATCH (default 50) copies of it as one run of our conversion batch beside its in-process reference:
# libvips' sequential shrink-on-load + resize + jpegsave (q85, optimize_coding) + a durable write per
# file (fsync, rename, folder sync), one file at a time in-process as our batch converts, in a process of its own so that each side's
# peak memory is its own. Ours and the reference take turns $REPS times (default 9), who goes first
# alternating; the medians are compared, and the least, median and most of the turns' own ratios show how
# far one turn falls either side of them.
#
#   bench/image-convert-compare.sh [build folder] [input.jpg]
# Without an input a 6000x4000 noisy JPEG is generated with vips. Pin it to the processors to compare
# on (taskset -c 11-14 bench/image-convert-compare.sh build): both sides convert one image at a time and
# libvips' own threads follow the processors the process may use. Every tool runs with an argument list.
set -euo pipefail

build=${1:-build}
bench="$build/bench/bench_ImageConvertBench"
[[ -x "$bench" ]] || { echo "missing $bench (run make build first)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kelmora-convert-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
reps=${REPS:-9}

input=${2:-}
if [[ -z "$input" ]]; then
  input="$work/source.jpg"
  vips gaussnoise "$work/noise.v" 6000 4000 --mean 128 --sigma 40
  vips bandjoin "$work/noise.v $work/noise.v $work/noise.v" "$work/rgb.v"
  vips copy "$work/rgb.v" "$work/rgb2.v" --interpretation srgb
  vips cast "$work/rgb2.v" "$work/rgb8.v" uchar
  vips jpegsave "$work/rgb8.v" "$input" --Q 90
  rm -f "$work"/*.v
fi
echo "input: $input ($(vipsheader -f width "$input")x$(vipsheader -f height "$input")) load: $(uptime)"

# One photo: the bench alternates ours and the in-process references itself.
"$bench" "$input" "$work/single" "$reps"

# A field of a case line ("name=value").
field() { local v=${1##*"$2"=}; echo "${v%% *}"; }
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

count=${BATCH:-50}
mkdir -p "$work/batch"
for ((i = 0; i < count; i++)); do cp "$input" "$work/batch/$(printf 'IMG_%04d.jpg' "$i")"; done
: >"$work/ours" && : >"$work/anchor"
run_ours() { "$bench" --batch jpeg "$work/out-ours" "$work"/batch/*.jpg | tee -a "$work/ours" | grep '^case=batch '; }
run_anchor() { "$bench" --anchor-batch "$work/out-anchor" "$work"/batch/*.jpg | tee -a "$work/anchor"; }
# Who goes first alternates, so that neither side always runs right after the other's work.
for ((r = 0; r < reps; r++)); do
  rm -rf "$work/out-ours" "$work/out-anchor"
  if ((r % 2 == 0)); then run_ours && run_anchor; else run_anchor && run_ours; fi
done
# Turn r's ratio: the r-th run of each side.
turns=$(paste -d' ' <(grep '^case=batch ' "$work/ours" | while read -r l; do field "$l" seconds; done) \
  <(grep '^case=anchorBatch ' "$work/anchor" | while read -r l; do field "$l" seconds; done) |
  awk '{ printf "%.2f\n", $1 / $2 }' | sort -g)
printf 'batch-jpeg turns      least %s  median %s  most %s\n' "$(head -1 <<<"$turns")" \
  "$(median <<<"$turns")" "$(tail -1 <<<"$turns")"
for key in seconds cpuSeconds peakMiB addedMiB; do
  ours=$(grep '^case=batch ' "$work/ours" | while read -r l; do field "$l" "$key"; done | median)
  theirs=$(grep '^case=anchorBatch ' "$work/anchor" | while read -r l; do field "$l" "$key"; done | median)
  printf 'batch-jpeg %-10s ours %8s  anchor %8s  ratio %s\n' "$key" "$ours" "$theirs" "$(ratio "$ours" "$theirs")"
done
echo "batch-jpeg anchor: libvips in-process, one at a time: jpegload access=sequential shrink-on-load + vips_resize lanczos3 +" \
  "jpegsave q85 optimize_coding +" \
  "fsync + folder sync; targets: seconds <= 1.00, peakMiB <= 1.50; load: $(uptime)"
