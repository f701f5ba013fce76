#!/usr/bin/env bash
# tr-ss-local against Debian's ss-local, both talking to the same ss-server
# and the same loopback HTTP target, driven by the same client:
#   - download throughput: ROUNDS rounds of BYTES each
#   - connection set-up rate: REQUESTS sequential small requests, in
#     SETUP_ROUNDS rounds
#   - peak resident memory (VmHWM) of each client process
#   - CPU time each client process spends per GiB and per 1,000 requests
#   - system calls per request of each client process (when perf can count
#     them; "-" otherwise)
# The two clients take turns round by round, the one to go first
# alternating, so load from elsewhere falls on both alike. A ratio is the
# median of the per-round ratios, a rate the median of the rounds. CPU time
# (from /proc/PID/schedstat: nanoseconds on a CPU, user and system) is the
# steadier figure when the wall clock moves.
# Run: bash scripts/netns.sh bash bench/ssr-local/ssr_local_bench.sh
# Settings: BUILD_DIR (default build), BYTES, ROUNDS, REQUESTS, SETUP_ROUNDS,
# CIPHERS.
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

# Download rounds; sets ss_rate and tr_rate (medians of the rounds) and
# ratio (median of the per-round ratios).
download_rounds() {
  local results=() ss_figure tr_figure
  for round in $(seq "$rounds"); do
    for who in $([ $((round % 2)) = 1 ] && echo "ss tr" || echo "tr ss"); do
      if [ "$who" = ss ]; then
        ss_figure=$("$client" download "$ss_port" "$target_port" "$bytes" | cut -d' ' -f2)
      else
        tr_figure=$("$client" download "$tr_port" "$target_port" "$bytes" | cut -d' ' -f2)
      fi
    done
    results+=("$ss_figure $tr_figure")
  done
  summarise "${results[@]}"
}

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
    echo "$counted / $requests" | bc -l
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

printf '%-14s %8s %8s %6s %9s %9s %6s %7s %7s %6s %7s %7s %6s %7s %7s %6s %6s %6s\n' cipher "ss MiB/s" "tr MiB/s" \
  ratio "ss conn/s" "tr conn/s" ratio "ss KiB" "tr KiB" ratio "ss s/G" "tr s/G" ratio "ss s/k" "tr s/k" ratio \
  "ss s/c" "tr s/c"
for cipher in $ciphers; do
  ss-server -s 127.0.0.1 -p "$server_port" -k "$password" -m "$cipher" >/dev/null 2>&1 &
  server=$!
  ss-local -s 127.0.0.1 -p "$server_port" -k "$password" -m "$cipher" -b 127.0.0.1 -l "$ss_port" >/dev/null 2>&1 &
  ss=$!
  TR_SS_PASSWORD=$password "$tr_local" -s 127.0.0.1 -p "$server_port" -k "" -m "$cipher" -O origin -G "" \
    -o plain -g "" -b 127.0.0.1 -l "$tr_port" 2>/dev/null &
  tr=$!
  pids+=("$server" "$ss" "$tr")
  wait_port "$server_port"; wait_port "$ss_port"; wait_port "$tr_port"

  ss_before=$(cpu_seconds "$ss") tr_before=$(cpu_seconds "$tr")
  download_rounds
  ss_mib=$ss_rate tr_mib=$tr_rate mib_ratio=$ratio
  gib_total=$(echo "$bytes * $rounds / 1073741824" | bc -l)
  ss_per_gib=$(echo "($(cpu_seconds "$ss") - $ss_before) / $gib_total" | bc -l)
  tr_per_gib=$(echo "($(cpu_seconds "$tr") - $tr_before) / $gib_total" | bc -l)

  ss_before=$(cpu_seconds "$ss") tr_before=$(cpu_seconds "$tr")
  setup_rounds
  # Every round sends requests / setup_rounds through each client.
  thousands=$(echo "($requests / $setup_rounds) * $setup_rounds / 1000" | bc -l)
  ss_per_k=$(echo "($(cpu_seconds "$ss") - $ss_before) / $thousands" | bc -l)
  tr_per_k=$(echo "($(cpu_seconds "$tr") - $tr_before) / $thousands" | bc -l)

  ss_calls=$(syscalls_per_request "$ss" "$ss_port")
  tr_calls=$(syscalls_per_request "$tr" "$tr_port")

  ss_rss=$(peak_kib "$ss")
  tr_rss=$(peak_kib "$tr")
  printf '%-14s %8.1f %8.1f %6.2f %9.1f %9.1f %6.2f %7d %7d %6.2f %7.3f %7.3f %6.2f %7.3f %7.3f %6.2f %6.4s %6.4s\n' \
    "$cipher" "$ss_mib" "$tr_mib" "$mib_ratio" "$ss_rate" "$tr_rate" "$ratio" \
    "$ss_rss" "$tr_rss" "$(echo "$tr_rss / $ss_rss" | bc -l)" \
    "$ss_per_gib" "$tr_per_gib" "$(echo "$tr_per_gib / $ss_per_gib" | bc -l)" \
    "$ss_per_k" "$tr_per_k" "$(echo "$tr_per_k / $ss_per_k" | bc -l)" "$ss_calls" "$tr_calls"
  kill "$server" "$ss" "$tr"
  wait "$server" "$ss" "$tr" 2>/dev/null || true
done
echo "ratios are tr-ss-local / ss-local, the median of the alternating rounds. MiB/s: download"
echo "throughput, conn/s: sequential requests per second (higher is better); KiB: peak resident"
echo "memory; s/G: CPU seconds per GiB downloaded, s/k: CPU seconds per 1,000 requests, s/c: system"
echo "calls per request (lower is better)."
echo "Goals: conn/s ratio >= 1.2, MiB/s ratio >= 1.1, KiB ratio <= 2; the s/k ratio is the steady"
echo "figure for set-up cost when the machine is busy"
