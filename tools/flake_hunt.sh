#!/usr/bin/env bash
# Runs the suite (or the tests -R selects) several times and lists every test that failed in any run,
# with how often and the first lines of its first failure. A test that fails once in forty runs is a
# fault like any other; this is how it is found before CI finds it.
#
#   tools/flake_hunt.sh [-n RUNS] [-j JOBS] [-R REGEX] [--hog] [--cores LIST] [--build DIR] [--lines N]
#
#   -n RUNS       whole runs, one after another (default 10)
#   -j JOBS       tests at once (default: the processors this shell may use)
#   -R REGEX      only the tests ctest -R selects (default: all)
#   --hog         one busy loop on every processor the run uses, for the whole hunt: the suite then
#                 competes for every core, as it does on a loaded CI machine
#   --cores LIST  run the tests (and the hog) on these processors only, e.g. 0,1 (taskset -c)
#   --build DIR   the build folder (default: build)
#   --lines N     lines of output shown per failing test (default 30)
#
# Exits 0 when no run failed, 1 otherwise. Each run's log stays in the folder printed at the end.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

runs=10 jobs="" regex="" hog=0 cores="" build=build lines=30
while (($#)); do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -R) regex=$2; shift 2 ;;
    --hog) hog=1; shift ;;
    --cores) cores=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --lines) lines=$2; shift 2 ;;
    -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "flake_hunt: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
[[ -f "$build/CTestTestfile.cmake" ]] || { echo "flake_hunt: no tests in $build (build first)" >&2; exit 2; }

pin=()
if [[ -n "$cores" ]]; then
  pin=(taskset -c "$cores")
  cpu_list=$(taskset -c "$cores" sh -c 'taskset -cp $$' | sed 's/.*: //')
else
  cpu_list=$(taskset -cp $$ | sed 's/.*: //')
fi
# "0-3,8" becomes "0 1 2 3 8".
cpus=$(echo "$cpu_list" | tr ',' '\n' | awk -F- '{ if (NF == 2) for (c = $1; c <= $2; c++) print c; else print $1 }')
[[ -n "$jobs" ]] || jobs=$(echo "$cpus" | wc -w)

hogs=()
stop_hogs() { ((${#hogs[@]})) && kill "${hogs[@]}" 2>/dev/null; wait "${hogs[@]}" 2>/dev/null; hogs=(); }
trap 'stop_hogs' EXIT
trap 'stop_hogs; exit 130' INT TERM
if ((hog)); then
  for cpu in $cpus; do
    taskset -c "$cpu" sh -c 'while :; do :; done' &
    hogs+=($!)
  done
fi

logs=$(mktemp -d "${TMPDIR:-/tmp}/flake-hunt.XXXXXX")
select=()
[[ -n "$regex" ]] && select=(-R "$regex")
echo "flake_hunt: $runs runs, -j $jobs, processors $(echo $cpus | tr ' ' ','), hog $([[ $hog == 1 ]] && echo on || echo off)${regex:+, -R $regex}, commit $(git rev-parse --short HEAD 2>/dev/null || echo ?)"

failed_runs=0
for ((run = 1; run <= runs; run++)); do
  log="$logs/run-$run.log"
  start=$SECONDS
  (cd "$build" && "${pin[@]}" ctest --output-on-failure --timeout 600 -j "$jobs" "${select[@]}") >"$log" 2>&1
  status=$?
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log" | tail -1)
  echo "run $run/$runs: ${summary:-no summary (ctest exit $status)} ($((SECONDS - start)) s)"
  ((status != 0)) && ((failed_runs++))
done
stop_hogs

# A failing test's result line ("12/300 Test #45: Name ....***Failed") is followed by its output, up to
# the next result or start line. Each test is counted once per run; its first failure's output is kept.
runs_logs=()
for ((run = 1; run <= runs; run++)); do runs_logs+=("$logs/run-$run.log"); done
awk -v keep="$lines" -v out="$logs" '
  function flush() {
    if (name != "" && !((FILENAME, name) in counted)) {
      counted[FILENAME, name] = 1; n[name]++
      if (!(name in firstRun)) { firstRun[name] = FILENAME; output[name] = text }
    }
    name = ""
  }
  FNR == 1 { flush() }
  /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / || /^ *Start +[0-9]+: / || /tests passed, [0-9]+ tests failed/ {
    flush()
    if ($0 ~ /Test +#[0-9]+: / && $0 !~ / Passed +[0-9.]+ sec/ && $0 !~ /Skipped/) {
      line = $0; sub(/^.*Test +#[0-9]+: /, "", line); split(line, parts, " "); name = parts[1]
      text = ""; count = 0
    }
    next
  }
  name != "" && count < keep { text = text "   | " $0 "\n"; count++ }
  END {
    flush()
    for (t in n) {
      file = out "/failing-" (++k) ".txt"
      printf "%d\t%s\t%s\n", n[t], t, file > (out "/failing.tsv")
      printf "%s", output[t] > file
      close(file)
    }
  }' "${runs_logs[@]}"

echo
if [[ ! -s "$logs/failing.tsv" ]]; then
  echo "flake_hunt: no test failed in $runs runs (logs: $logs)"
  exit 0
fi
echo "flake_hunt: failing tests (runs failed: $failed_runs of $runs; logs: $logs)"
sort -t$'\t' -k1,1nr -k2,2 "$logs/failing.tsv" | while IFS=$'\t' read -r count name file; do
  echo
  echo "== $name: failed in $count of $runs runs"
  cat "$file"
done
exit 1
