#!/usr/bin/env bash
# Converts one 24-megapixel JPEG with our engine and with outside tools on the same file, and prints how
# long ours takes relative to each (ratio > 1: ours is slower). Then a batch of $BATCH (default 50) copies
# of it, as one run of our conversion batch beside vipsthumbnail and cwebp under xargs -P $(nproc).
#
#   bench/image-convert-compare.sh [build folder] [input.jpg]
# Without an input a 6000x4000 noisy JPEG is generated with vips. Every tool runs with an argument list.
set -euo pipefail

build=${1:-build}
bench="$build/bench/bench_ImageConvertBench"
[[ -x "$bench" ]] || { echo "missing $bench (run make build first)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kelmora-convert-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
reps=${REPS:-3}

input=${2:-}
if [[ -z "$input" ]]; then
  input="$work/source.jpg"
  vips gaussnoise "$work/noise.v" 6000 4000 --mean 128 --sigma 40
  vips bandjoin "$work/noise.v $work/noise.v $work/noise.v" "$work/rgb.v"
  vips copy "$work/rgb.v" "$work/rgb2.v" --interpretation srgb
  vips cast "$work/rgb2.v" "$work/rgb8.v" uchar
  vips jpegsave "$work/rgb8.v" "$input" --Q 90
fi
echo "input: $input ($(vipsheader -f width "$input")x$(vipsheader -f height "$input"))"

# Median wall time of a command over $reps runs, in seconds.
timed() {
  local times=()
  for ((i = 0; i < reps; i++)); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk -v n="$reps" 'NR == int((n + 1) / 2) { print; exit }'
}

declare -A ours
while read -r line; do
  name=${line#case=}; name=${name%% *}
  seconds=${line##*seconds=}
  ours[$name]=${seconds%% *}
  echo "$line"
done < <("$bench" "$input" "$work/ours" "$reps")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
report() {  # case, reference name, reference seconds
  printf '%-9s ours %7.3fs  %-24s %7.3fs  ratio %s\n' "$1" "${ours[$1]}" "$2" "$3" "$(ratio "${ours[$1]}" "$3")"
}

mkdir -p "$work/ref"
report jpeg2048 "vips thumbnail" "$(timed vips thumbnail "$input" "$work/ref/a.jpg[Q=85]" 2048)"
report jpeg2048 "convert -resize" "$(timed convert "$input" -resize 2048x2048 -quality 85 "$work/ref/b.jpg")"
report webp2048 "vips thumbnail" "$(timed vips thumbnail "$input" "$work/ref/c.webp[Q=80]" 2048)"
report webp2048 "cwebp -resize" "$(timed cwebp -q 80 -resize 2048 0 "$input" -o "$work/ref/d.webp")"
report heic2048 "vips thumbnail" "$(timed vips thumbnail "$input" "$work/ref/e.heic[Q=80]" 2048)"
report thumb320 "vipsthumbnail" "$(timed vipsthumbnail "$input" -s 320 -o "$work/ref/f.jpg[Q=85]")"

# The batch: the same file under BATCH names, ours as one run, theirs with one process per core.
count=${BATCH:-50}
mkdir -p "$work/batch" "$work/ref-jpeg" "$work/ref-webp"
for ((i = 0; i < count; i++)); do cp "$input" "$work/batch/$(printf 'IMG_%04d.jpg' "$i")"; done
cores=$(nproc)
for format in jpeg webp; do
  line=$("$bench" --batch "$format" "$work/ours-$format" "$work"/batch/*.jpg | tee /dev/stderr | grep '^case=batch ')
  seconds=${line##*seconds=}; seconds=${seconds%% *}
  ourPeak=${line##*peakMiB=}; ourPeak=${ourPeak%% *}
  # Each reference process records its own peak (KiB) when GNU time is there; the anchor's peak is
  # what the $cores largest of them hold together, the most that can run at once.
  peaks="$work/peaks-$format"; : >"$peaks"
  timer=()
  [[ -x /usr/bin/time ]] && timer=(/usr/bin/time -f %M -a -o "$peaks")
  start=$(date +%s.%N)
  if [[ $format == jpeg ]]; then
    printf '%s\0' "$work"/batch/*.jpg |
      xargs -0 -P "$cores" -n 1 "${timer[@]}" vipsthumbnail -s 2048 -o "$work/ref-jpeg/%s.jpg[Q=85]" >/dev/null 2>&1
  else
    printf '%s\0' "$work"/batch/*.jpg |
      xargs -0 -P "$cores" -I{} "${timer[@]}" sh -c 'cwebp -q 80 -resize 2048 0 "$1" -o "$2/$(basename "$1").webp"' _ {} "$work/ref-webp" \
      >/dev/null 2>&1
  fi
  end=$(date +%s.%N)
  if [[ -s $peaks ]]; then
    anchorPeak=$(grep -E '^[0-9]+$' "$peaks" | sort -gr | head -n "$cores" | awk '{ s += $1 } END { printf "%.0f", s / 1024 }')
    printf '%-9s peak ours %6s MiB  anchor (%s largest together) %6s MiB  ratio %s\n' "batch-$format" "$ourPeak" \
      "$cores" "$anchorPeak" "$(ratio "$ourPeak" "$anchorPeak")"
  fi
  theirs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
  reference=$([[ $format == jpeg ]] && echo "vipsthumbnail xargs -P$cores" || echo "cwebp xargs -P$cores")
  printf '%-9s ours %7.3fs  %-24s %7.3fs  ratio %s\n' "batch-$format" "$seconds" "$reference" "$theirs" \
    "$(ratio "$seconds" "$theirs")"
done
