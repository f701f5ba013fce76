#!/usr/bin/env bash
# tr-ss-local against Debian's ss-local, both talking to the same ss-server
# processes and the same loopback HTTP target, driven by the same client:
#   - connection set-up rate: REQUESTS sequential small requests, in
#     SETUP_ROUNDS rounds
#   - capacity: STREAMS downloads of CAPACITY_BYTES at once through the
#     client under test, against SERVERS ss-server processes sharing the
#     port, so that the client under test is the bottleneck (its share of a
#     CPU during these rounds is printed as a check); CAPACITY_ROUNDS rounds
#   - single-stream download throughput: ROUNDS rounds of BYTES each. One
#     ss-server encrypts the whole stream and is the bottleneck here, so
#     this ratio stays near 1 whatever the client does
#   - peak resident memory (VmHWM) of each client process
#   - CPU time each client process spends per GiB (over the capacity rounds)
#     and per 1,000 requests
#   - system calls per request of each client process (when perf can count
#     them; "-" otherwise)
# The two clients take turns round by round, the one to go first
# alternating, so load from elsewhere falls on both alike. A ratio is the
# median of the per-round ratios, a rate the median of the rounds. CPU time
# (from /proc/PID/schedstat: nanoseconds on a CPU, user and system) is the
# steadier figure when the wall clock moves.
# Run: bash scripts/netns.sh bash bench/ssr-local/ssr_local_bench.sh
# Settings: BUILD_DIR (default build), BYTES, ROUNDS, CAPACITY_BYTES,
# CAPACITY_ROUNDS, STREAMS, SERVERS, REQUESTS, SETUP_ROUNDS, CIPHERS.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/measure.sh
if [ "${TIRO_IN_NETNS:-}" != 1 ]; then
  echo "run me through scripts/netns.sh" >&2
  exit 1
fi
build=${BUILD_DIR:-build}
bytes=${BYTES:-268435456}
rounds=${ROUNDS:-5}
capacity_bytes=${CAPACITY_BYTES:-134217728}
capacity_rounds=${CAPACITY_ROUNDS:-5}
streams=${STREAMS:-8}
servers=${SERVERS:-6}
requests=${REQUESTS:-1000}
setup_rounds=${SETUP_ROUNDS:-20}
ciphers=${CIPHERS:-"aes-256-cfb aes-128-ctr chacha20-ietf"}
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "no build in $build (set BUILD_DIR)" >&2
  exit 1
fi
cmake --build "$build" --target tr-ss-local ssr_http_target ssr_bench_client -j1 >/dev/null
built() { find "$build" -name "$1" -type f -perm -u+x -not -path '*/CMakeFiles/*' | head -n1; }
tr_local=$(built tr-ss-local)
target=$(built ssr_http_target)
client=$(built ssr_bench_client)

target_port=18080 server_port=18388 ss_port=11081 tr_port=11080
password=bench-password
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

wait_port() {
  for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  echo "port $1 did not open" >&2
  return 1
}
peak_kib() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }

# Download rounds through both clients: download_rounds COUNT COMMAND...
# runs "COMMAND... PORT" COUNT times per client and sets ss_rate and
# tr_rate (medians of the rounds) and ratio (median of the per-round
# ratios); also tr_busy, the share of a CPU tr-ss-local used in its turns.
download_rounds() {
  local count=$1 results=() ss_figure tr_figure tr_cpu=0 tr_wall=0 before start
  shift
  for round in $(seq "$count"); do
    for who in $([ $((round % 2)) = 1 ] && echo "ss tr" || echo "tr ss"); do
      if [ "$who" = ss ]; then
        ss_figure=$("$@" "$ss_port" | cut -d' ' -f2)
      else
        before=$(cpu_seconds "$tr") start=$EPOCHREALTIME
        tr_figure=$("$@" "$tr_port" | cut -d' ' -f2)
        tr_wall=$(echo "$tr_wall + $EPOCHREALTIME - $start" | bc -l)
        tr_cpu=$(echo "$tr_cpu + $(cpu_seconds "$tr") - $before" | bc -l)
      fi
    done
    results+=("$ss_figure $tr_figure")
  done
  summarise "${results[@]}"
  tr_busy=$(echo "$tr_cpu / $tr_wall" | bc -l)
}
download() { "$client" download "$1" "$target_port" "$bytes"; }
parallel() { "$client" parallel "$1" "$target_port" "$capacity_bytes" "$streams"; }

# Set-up rounds, short enough to be many: the client alternates itself.
setup_rounds() {
  local results
  mapfile -t results < <("$client" setup-rounds "$ss_port" "$tr_port" "$target_port" \
    $((requests / setup_rounds)) "$setup_rounds")
  summarise "${results[@]}"
}

# System calls the process makes per sequential request, over REQUESTS
# requests; "-" when perf cannot count them here.
syscalls_per_request() {
  local counted
  if counted=$(perf stat -x, -e raw_syscalls:sys_enter -p "$1" -- \
      "$client" setup "$2" "$target_port" "$requests" 2>&1 >/dev/null | awk -F, '/raw_syscalls/ {print $1}') &&
      [[ "$counted" =~ ^[0-9]+$ ]]; then
    printf '%.1f' "$(echo "$counted / $requests" | bc -l)"
  else
    echo "-"
  fi
}

summarise() {
  ss_rate=$(printf '%s\n' "$@" | cut -d' ' -f1 | median)
  tr_rate=$(printf '%s\n' "$@" | cut -d' ' -f2 | median)
  ratio=$(printf '%s\n' "$@" | awk '{print $2 / $1}' | median)
}

"$target" "$target_port" >/dev/null 2>&1 &
pids+=($!)
wait_port "$target_port"

# One line of a cipher's block: label, ss-local's figure, tr-ss-local's,
# their ratio (tr / ss), the goal.
row() { printf '  %-40s %10s %11s %7s  %s\n' "$@"; }
cost_ratio() { printf '%.2f' "$(echo "$2 / $1" | bc -l)"; }

for cipher in $ciphers; do
  server_pids=()
  for _ in $(seq "$servers"); do
    ss-server --reuse-port -s 127.0.0.1 -p "$server_port" -k "$password" -m "$cipher" >/dev/null 2>&1 &
    server_pids+=($!)
  done
  ss-local -s 127.0.0.1 -p "$server_port" -k "$password" -m "$cipher" -b 127.0.0.1 -l "$ss_port" >/dev/null 2>&1 &
  ss=$!
  TR_SS_PASSWORD=$password "$tr_local" -s 127.0.0.1 -p "$server_port" -k "" -m "$cipher" -O origin -G "" \
    -o plain -g "" -b 127.0.0.1 -l "$tr_port" 2>/dev/null &
  tr=$!
  pids+=("${server_pids[@]}" "$ss" "$tr")
  wait_port "$server_port"; wait_port "$ss_port"; wait_port "$tr_port"

  ss_before=$(cpu_seconds "$ss") tr_before=$(cpu_seconds "$tr")
  download_rounds "$capacity_rounds" parallel
  capacity_ss=$ss_rate capacity_tr=$tr_rate capacity_ratio=$ratio capacity_busy=$tr_busy
  gib_total=$(echo "$capacity_bytes * $streams * $capacity_rounds / 1073741824" | bc -l)
  ss_per_gib=$(echo "($(cpu_seconds "$ss") - $ss_before) / $gib_total" | bc -l)
  tr_per_gib=$(echo "($(cpu_seconds "$tr") - $tr_before) / $gib_total" | bc -l)
  download_rounds "$rounds" download
  single_ss=$ss_rate single_tr=$tr_rate single_ratio=$ratio

  ss_before=$(cpu_seconds "$ss") tr_before=$(cpu_seconds "$tr")
  setup_rounds
  setup_ss=$ss_rate setup_tr=$tr_rate setup_ratio=$ratio
  # Every round sends requests / setup_rounds through each client.
  thousands=$(echo "($requests / $setup_rounds) * $setup_rounds / 1000" | bc -l)
  ss_per_k=$(echo "($(cpu_seconds "$ss") - $ss_before) / $thousands" | bc -l)
  tr_per_k=$(echo "($(cpu_seconds "$tr") - $tr_before) / $thousands" | bc -l)

  ss_calls=$(syscalls_per_request "$ss" "$ss_port")
  tr_calls=$(syscalls_per_request "$tr" "$tr_port")
  calls_ratio=-
  if [ "$ss_calls" != - ] && [ "$tr_calls" != - ]; then calls_ratio=$(cost_ratio "$ss_calls" "$tr_calls"); fi

  ss_rss=$(peak_kib "$ss")
  tr_rss=$(peak_kib "$tr")
  echo "$cipher"
  row "" ss-local tr-ss-local ratio goal
  row "set-up, requests/s" "$(printf %.1f "$setup_ss")" "$(printf %.1f "$setup_tr")" "$(printf %.2f "$setup_ratio")" ">= 1.2"
  row "capacity, MiB/s ($streams streams)" "$(printf %.1f "$capacity_ss")" "$(printf %.1f "$capacity_tr")" \
    "$(printf %.2f "$capacity_ratio")" ">= 1.1"
  row "single stream, MiB/s (ss-server-bound)" "$(printf %.1f "$single_ss")" "$(printf %.1f "$single_tr")" \
    "$(printf %.2f "$single_ratio")" ""
  row "peak memory, KiB" "$ss_rss" "$tr_rss" "$(cost_ratio "$ss_rss" "$tr_rss")" "<= 2"
  row "CPU seconds per GiB (capacity rounds)" "$(printf %.3f "$ss_per_gib")" "$(printf %.3f "$tr_per_gib")" \
    "$(cost_ratio "$ss_per_gib" "$tr_per_gib")" ""
  row "CPU seconds per 1,000 requests" "$(printf %.3f "$ss_per_k")" "$(printf %.3f "$tr_per_k")" \
    "$(cost_ratio "$ss_per_k" "$tr_per_k")" ""
  row "system calls per request" "$ss_calls" "$tr_calls" "$calls_ratio" ""
  row "tr-ss-local's CPU share, capacity rounds" "" "$(printf %.2f "$capacity_busy")" "" "near 1: it is the bottleneck"
  kill "${server_pids[@]}" "$ss" "$tr"
  wait "${server_pids[@]}" "$ss" "$tr" 2>/dev/null || true
done
echo "ratios are tr-ss-local / ss-local: for requests/s and MiB/s the median of the per-round"
echo "ratios of alternating rounds (higher is better), otherwise of the run's totals (lower is"
echo "better). Set-up: sequential requests; capacity: parallel downloads that load the client under"
echo "test fully; single stream: one download, bound by the one ss-server encrypting it."
echo "The CPU seconds per 1,000 requests are the steady figure for set-up cost when the machine is busy."
