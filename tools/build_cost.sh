#!/usr/bin/env bash
# What a build costs: runs `.ci/run` in fresh clones of one commit, first with an empty compiler cache
# (cold), then in a second clone in another folder with the cache the first one filled (warm), and
# prints wall time, CPU time (user + sys of everything it ran) and the cache's hit rate for each.
#
#   tools/build_cost.sh [--rev REV] [--before REV] [--cores LIST] [--only cold|warm|before] [--keep]
#
# --rev     the commit to measure (default HEAD of this checkout)
# --before  first a cold build (no tests) of this earlier commit, printed beside the cold build of --rev
# --cores   a CPU list for taskset (e.g. 0,1): the runs see only those cores, and build with that many jobs
# --only    run one pass: cold, warm (with the cache in $KELMORA_COST_CACHE) or before
# --keep    leave the clones and the cache behind (their folder is printed)
#
# KELMORA_COST_DIR names the folder the clones are made in (default: a new one under /tmp), and
# KELMORA_COST_CACHE the compiler cache a pass uses (default: an empty one of its own).
#
# The build step (setup, configure, compile, link) and the tests are timed apart: `make build` first, then
# `.ci/run` itself, which finds the build done and only runs the tests. The costliest compile steps of the
# cold build are listed from Ninja's log, so a change can be measured step by step.
set -euo pipefail
cd "$(dirname "$0")/.."
source_repo=$(pwd)

rev=HEAD
before=""
cores=""
only=""
keep=0
while (($#)); do
  case "$1" in
    --rev) rev=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: tools/build_cost.sh [--rev REV] [--before REV] [--cores LIST] [--only cold|warm|before] [--keep]" >&2
       exit 2 ;;
  esac
done
commit=$(git rev-parse --verify "$rev^{commit}")

work=$(mktemp -d "${KELMORA_COST_DIR:-/tmp}/kelmora-cost.XXXXXX")
cache=${KELMORA_COST_CACHE:-$work/ccache}
mkdir -p "$cache"
cleanup() { ((keep)) || rm -rf "$work"; }
trap cleanup EXIT

runner=()
if [[ -n "$cores" ]]; then runner=(taskset -c "$cores"); fi

# Seconds with one decimal, from a nanosecond count.
seconds() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e9 }'; }

# Runs "$@" in the clone, timing wall and CPU of it and all it waited for; prints "wall cpu status".
timed() {
  local log=$1; shift
  local start end
  start=$(date +%s%N)
  # getrusage of the waited-for children: the subshell reports its own children's totals.
  local result
  result=$( (
    status=0
    "${runner[@]}" "$@" >>"$log" 2>&1 || status=$?
    # `times` must run in this shell, not in a pipeline's subshell, to see this shell's children.
    times >"$log.times"
    awk -v status="$status" 'NR == 2 {
      split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.1f %d", u[1] * 60 + u[2] + s[1] * 60 + s[2], status }' \
      "$log.times"
  ) )
  end=$(date +%s%N)
  echo "$(seconds $((end - start))) $result"
}

hit_rate() {
  CCACHE_DIR=$cache ccache --print-stats | awk '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hit += $2 }
    $1 == "cache_miss" { miss += $2 }
    END { total = hit + miss; if (total == 0) print "0 of 0 (-)"; else printf "%d of %d (%.1f %%)", hit, total, 100 * hit / total }'
}

status_word() { if (($1 == 0)); then echo ok; else echo "FAILED (exit $1, see $2)"; fi; }

# One pass: a fresh clone of $2 in its own folder, built and (unless $3 is build-only) tested.
pass() {
  local name=$1 commit=$2 what=${3:-all}
  local clone=$work/$name/kelmora log=$work/$name/log.txt
  mkdir -p "$work/$name"
  git clone -q --no-checkout "$source_repo" "$clone"
  git -C "$clone" checkout -q "$commit"
  export CCACHE_DIR=$cache
  # A cold pass starts from an empty cache: the script's own is emptied, one given by name must be empty.
  if [[ $name != warm ]]; then
    if [[ -z "${KELMORA_COST_CACHE:-}" ]]; then
      ccache -C >/dev/null
    elif [[ -n "$(find "$cache" -type f -not -name '*.conf' -not -name stats | head -n 1)" ]]; then
      echo "$name: the cache in $cache is not empty, so this would not be a cold build" >&2
      exit 2
    fi
  fi
  ccache -z >/dev/null
  read -r build_wall build_cpu build_status < <(cd "$clone" && timed "$log" make build)
  printf '%-6s build  wall %8ss  cpu %8ss  cache hits %s  %s\n' "$name" "$build_wall" "$build_cpu" "$(hit_rate)" \
    "$(status_word "$build_status" "$log")"
  eval "${name}_build_cpu=$build_cpu"
  if [[ $name == cold && -f "$clone/build/.ninja_log" ]]; then
    echo "cold   costliest steps (seconds, output):"
    # The last stage reads all it is given: one that stopped after twelve lines (head) would leave sort
    # writing into a closed pipe, and its SIGPIPE, under pipefail, would end the script here.
    awk -F'\t' 'NR > 1 { printf "%.1f\t%s\n", ($2 - $1) / 1000, $4 }' "$clone/build/.ninja_log" |
      sort -rn | awk 'NR <= 12 { print "         " $0 }'
  fi
  if [[ -f "$clone/build/.ninja_log" ]]; then
    awk -F'\t' -v name="$name" 'NR > 1 { t = ($2 - $1) / 1000; all += t; if ($4 ~ /^tests\//) tst += t }
      END { printf "%-6s compile and link step time %.0f s, of it test programs %.0f s\n", name, all, tst }' \
      "$clone/build/.ninja_log"
  fi
  if [[ $what == all && $build_status -eq 0 ]]; then
    read -r test_wall test_cpu test_status < <(cd "$clone" && CI=true timed "$log" bash .ci/run)
    local tests
    tests=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true)
    printf '%-6s tests  wall %8ss  cpu %8ss  %s  %s\n' "$name" "$test_wall" "$test_cpu" "$tests" \
      "$(status_word "$test_status" "$log")"
    printf '%-6s total  wall %8ss  cpu %8ss\n' "$name" \
      "$(awk -v a="$build_wall" -v b="$test_wall" 'BEGIN { printf "%.1f", a + b }')" \
      "$(awk -v a="$build_cpu" -v b="$test_cpu" 'BEGIN { printf "%.1f", a + b }')"
  fi
  # A clone goes before the next is made, so the next cannot lean on its files.
  ((keep)) || rm -rf "$work/$name"
}

echo "commit $(git log -1 --format='%h %s' "$commit")"
echo "cores  ${cores:-all} ($("${runner[@]}" nproc) jobs)"
if [[ -n "$before" ]]; then
  before_commit=$(git rev-parse --verify "$before^{commit}")
  echo "before $(git log -1 --format='%h %s' "$before_commit")"
  pass before "$before_commit" build-only
fi
[[ "$only" == warm || "$only" == before ]] || pass cold "$commit"
[[ "$only" == cold || "$only" == before ]] || pass warm "$commit"
if [[ -n "$before" && -z "$only" ]]; then
  awk -v b="$before_build_cpu" -v a="$cold_build_cpu" \
    'BEGIN { printf "cold build cpu: %.0f s before, %.0f s now (%.0f %% of before)\n", b, a, 100 * a / b }'
fi
((keep)) && echo "kept   $work"
exit 0
