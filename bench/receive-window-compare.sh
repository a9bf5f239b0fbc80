#!/usr/bin/env bash
# Receiving with the application's window open against a plain TLS 1.3 sink, each end a process of its
# own on the same processors, the senders processes of their own on other processors:
# - ours: the application as the program builds it (real receiver, live side, main window on the Receive
#   page, offscreen), fed by scripted phones (one process each, pairing first as a phone does);
# - the anchor: bench_ReceiveWindowBench sink, blocking OpenSSL servers writing the same files in 1 MiB
#   writes and syncing each file and its folder, fed by plain TLS clients (one process each).
# Each run moves TOTAL MiB (1 GiB unless set): 8 or 1 senders, files of 8 or 64 MiB, with no or 5,000
# files received today before the senders come. The receiving process's processor time (every thread,
# user and system) and its main thread's are read from /proc just before the senders are told to go and
# once the last of them has every answer; the rate is the bytes moved over that time, processor time is
# given per GiB. Ours and the anchor take turns, ROUNDS times per case, after WARMUP pairs not counted,
# the one that goes first swapping each round; the figures are the medians, the ratios of the medians,
# and the median of each round's own ratio ("paired"), which a machine drifting from round to round
# disturbs less. On a fast disk 1 GiB takes a third of a second, a few of the window's 100 ms turns:
# TOTAL=4096 gives a steadier main-thread share. RAW=1 prints each round's figures too.
#
#   bench/receive-window-compare.sh [build folder]
#   TOTAL=1024 WARMUP=1 ROUNDS=3 GAP=4 RAW=1 RECEIVER_CPUS=11-14 SENDER_CPUS=10,0-1 \
#     CASES="8:8:0 8:64:0 ... 1:64:5000" PROGRAM=...
#
# On a shared machine run it under a lock the other benchers take too: flock /tmp/bench.lock <this>.
#
# PERF="perf stat -e task-clock,instructions" (any command that takes "-p PID" and stops on SIGINT, such
# as perf stat or perf record -g) is attached to the receiving process over the measured span only; its
# output goes to PERF_OUT (default /tmp/rwc-perf), one file per run, named by kind, case and round.
set -euo pipefail

build=${1:-build}
program=${PROGRAM:-"$build/bench/bench_ReceiveWindowBench"}
[[ -x "$program" ]] || { echo "missing $program (build bench_ReceiveWindowBench first)" >&2; exit 2; }
receiverCpus=${RECEIVER_CPUS:-11-14}
senderCpus=${SENDER_CPUS:-10,0-1}
rounds=${ROUNDS:-3}
warmup=${WARMUP:-1}  # pairs run first and not counted
gap=${GAP:-4}        # seconds from one run's end to the next one's go
lastCleanup=
cases=${CASES:-"8:8:0 8:64:0 1:8:0 1:64:0 8:8:5000 8:64:5000 1:8:5000 1:64:5000"}
ticks=$(getconf CLK_TCK)
total=${TOTAL:-1024}  # MiB per run

cpuOf() {  # user + system ticks of a process or one of its threads (/proc/PID/stat or .../task/TID/stat)
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$1"
}

waitFor() {  # a file, for at most 60 s
  local n
  for ((n = 0; n < 6000; n++)); do [[ -e "$1" ]] && return 0; sleep 0.01; done
  echo "timed out waiting for $1" >&2
  return 1
}

# One run: prints "seconds receiverCpuSeconds mainThreadCpuSeconds".
run() {
  local kind=$1 senders=$2 size=$3 today=$4 round=${5:-0}
  local work count pid port i
  work=$(mktemp -d "${TMPDIR:-/tmp}/kelmora-receive-window-XXXXXX")
  count=$((total / size / senders))
  mkdir -p "$work/home/.config" "$work/home/.local/share" "$work/home/.cache" "$work/home/Pictures"
  if [[ $kind == ours ]]; then
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
      XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=offscreen \
      taskset -c "$receiverCpus" "$program" app --ready "$work/port" --today "$today" --phones "$senders" \
      >"$work/receiver.log" 2>&1 &
  else
    taskset -c "$receiverCpus" "$program" sink --ready "$work/port" --dir "$work/home/Pictures/sink" \
      --connections "$senders" >"$work/receiver.log" 2>&1 &
  fi
  pid=$!
  waitFor "$work/port"
  port=$(cat "$work/port")
  local senderPids=()
  for ((i = 0; i < senders; i++)); do
    if [[ $kind == ours ]]; then
      HOME="$work/phone$i" taskset -c "$senderCpus" "$program" phone --port "$port" --index "$i" \
        --size "$size" --count "$count" --ready "$work/ready$i" --go "$work/go" >"$work/sender$i.log" 2>&1 &
    else
      taskset -c "$senderCpus" "$program" client --port "$port" --size "$size" --count "$count" \
        --ready "$work/ready$i" --go "$work/go" >"$work/sender$i.log" 2>&1 &
    fi
    senderPids+=($!)
    # One after another, as phones pair one at a time.
    waitFor "$work/ready$i"
  done
  sleep 1  # the window has shown every pairing
  # Each end goes the same time after the last run removed its files: this machine hands freed memory
  # back to its host a little at a time from 2 s on (free page reporting), and pages handed back cost
  # several times as much to write into, so the end that set up sooner wrote into warmer memory (the
  # plain sink, whose setup is a second shorter, by about a quarter less processor time per GiB).
  if [[ -n $lastCleanup ]]; then
    local wait
    wait=$(echo "$lastCleanup + $gap - $(date +%s.%N)" | bc -l)
    if (($(echo "$wait > 0" | bc -l))); then
      sleep "$wait"
    else
      echo "a $kind setup took longer than GAP=$gap s after the last run" >&2
    fi
  fi
  local cpu0 main0 start cpu1 main1 end
  cpu0=$(cpuOf "/proc/$pid/stat")
  main0=$(cpuOf "/proc/$pid/task/$pid/stat")
  local perfPid=
  if [[ -n ${PERF:-} ]]; then
    mkdir -p "${PERF_OUT:-/tmp/rwc-perf}"
    local perfFile="${PERF_OUT:-/tmp/rwc-perf}/$kind-$senders-$size-$today-$round"
    # shellcheck disable=SC2086  # PERF is a command line
    $PERF -p "$pid" -o "$perfFile" >/dev/null 2>&1 &
    perfPid=$!
    sleep 0.5  # attached before the senders go
  fi
  start=$(date +%s.%N)
  touch "$work/go"
  local failed=0
  for i in "${senderPids[@]}"; do wait "$i" || failed=1; done
  end=$(date +%s.%N)
  cpu1=$(cpuOf "/proc/$pid/stat")
  main1=$(cpuOf "/proc/$pid/task/$pid/stat")
  if [[ -n $perfPid ]]; then
    kill -INT "$perfPid"
    wait "$perfPid" || true
  fi
  kill "$pid"
  wait "$pid" || true
  if ((failed)); then
    cat "$work"/sender*.log "$work/receiver.log" >&2
    rm -rf "$work"
    echo "a $kind run failed" >&2
    return 1
  fi
  rm -rf "$work"
  lastCleanup=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $(echo "($cpu1 - $cpu0) / $ticks" | bc -l) \
$(echo "($main1 - $main0) / $ticks" | bc -l)"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "receiver on processors $receiverCpus, senders on $senderCpus; $rounds rounds, alternating; ${LABEL:-$(git -C "$(dirname "$0")" rev-parse --short HEAD 2>/dev/null || echo "?")}"
for spec in $cases; do
  IFS=: read -r senders size today <<<"$spec"
  : >/tmp/rwc-ours-$$ && : >/tmp/rwc-sink-$$
  # A pair not counted first: the first run of a case started on memory the last case had left and
  # cost ours up to half again as much as its next runs.
  for ((r = 0; r < warmup; r++)); do
    run ours "$senders" "$size" "$today" "w$r" >/dev/null
    run sink "$senders" "$size" "$today" "w$r" >/dev/null
  done
  # The order swaps each round: the second run of a pair wrote into memory the first had just freed and
  # cost less than the first, whichever end it was.
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2)); then
      run sink "$senders" "$size" "$today" "$r" >>/tmp/rwc-sink-$$
      run ours "$senders" "$size" "$today" "$r" >>/tmp/rwc-ours-$$
    else
      run ours "$senders" "$size" "$today" "$r" >>/tmp/rwc-ours-$$
      run sink "$senders" "$size" "$today" "$r" >>/tmp/rwc-sink-$$
    fi
  done
  [[ -n ${RAW:-} ]] && paste /tmp/rwc-ours-$$ /tmp/rwc-sink-$$ | sed 's/^/  ours s cpu main, sink s cpu main: /'
  oursSeconds=$(awk '{ print $1 }' /tmp/rwc-ours-$$ | median)
  oursCpu=$(awk -v t="$total" '{ print $2 * 1024 / t }' /tmp/rwc-ours-$$ | median)
  oursMain=$(awk '{ print $3 / $1 }' /tmp/rwc-ours-$$ | median)
  sinkSeconds=$(awk '{ print $1 }' /tmp/rwc-sink-$$ | median)
  sinkCpu=$(awk -v t="$total" '{ print $2 * 1024 / t }' /tmp/rwc-sink-$$ | median)
  # The ratios of each round's pair, then their median: both ends of a pair ran on the machine as it was
  # then, where the medians of each end may come from rounds far apart.
  pairedCpu=$(paste /tmp/rwc-ours-$$ /tmp/rwc-sink-$$ | awk '{ print $2 / $5 }' | median)
  pairedRate=$(paste /tmp/rwc-ours-$$ /tmp/rwc-sink-$$ | awk '{ print $4 / $1 }' | median)
  printf '%s senders, %s MiB files, %s today: ours %.0f MiB/s %.2f cpu-s/GiB, main thread %.1f %% of the transfer; sink %.0f MiB/s %.2f cpu-s/GiB; cpu/GiB %.2f of the sink, rate %.2f (medians of each); paired: cpu/GiB %.2f, rate %.2f\n' \
    "$senders" "$size" "$today" \
    "$(echo "$total / $oursSeconds" | bc -l)" "$oursCpu" "$(echo "$oursMain * 100" | bc -l)" \
    "$(echo "$total / $sinkSeconds" | bc -l)" "$sinkCpu" \
    "$(echo "$oursCpu / $sinkCpu" | bc -l)" "$(echo "$sinkSeconds / $oursSeconds" | bc -l)" \
    "$pairedCpu" "$pairedRate"
done
rm -f /tmp/rwc-ours-$$ /tmp/rwc-sink-$$
