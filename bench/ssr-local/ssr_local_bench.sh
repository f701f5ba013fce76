#!/usr/bin/env bash
# tr-ss-local against Debian's ss-local, both talking to the same ss-server
# and the same loopback HTTP target, driven by the same client:
#   - download of 1 GiB per cipher
#   - connection setup rate: 1,000 sequential small requests
# Each figure is the best of ROUNDS runs (default 2), ss-local and tr-ss-local
# taking turns, so that a burst of load from elsewhere hits both alike.
#   - peak resident memory (VmHWM) of each client process
#   - CPU time each client process spends per GiB
# Run: bash scripts/netns.sh bash bench/ssr-local/ssr_local_bench.sh
# Settings: BUILD_DIR (default build), BYTES, REQUESTS, ROUNDS, CIPHERS.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${TIRO_IN_NETNS:-}" != 1 ]; then
  echo "run me through scripts/netns.sh" >&2
  exit 1
fi
build=${BUILD_DIR:-build}
bytes=${BYTES:-1073741824}
requests=${REQUESTS:-1000}
rounds=${ROUNDS:-2}
ciphers=${CIPHERS:-"aes-256-cfb aes-128-ctr chacha20-ietf"}
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "no build in $build (set BUILD_DIR)" >&2
  exit 1
fi
cmake --build "$build" --target tr-ss-local ssr_http_target ssr_bench_client -j2 >/dev/null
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
# CPU time of a process so far, in clock ticks (user + system).
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
peak_kib() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
best() { sort -g | tail -n1; }

"$target" "$target_port" >/dev/null 2>&1 &
pids+=($!)
wait_port "$target_port"

printf '%-14s %9s %9s %6s %9s %9s %6s %9s %9s %6s %8s %8s %6s\n' cipher "ss MiB/s" "tr MiB/s" ratio \
  "ss conn/s" "tr conn/s" ratio "ss KiB" "tr KiB" ratio "ss cpu" "tr cpu" ratio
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

  ss_rates=() tr_rates=() ss_setups=() tr_setups=()
  ss_cpu=$(cpu_ticks "$ss") tr_cpu=$(cpu_ticks "$tr")
  for _ in $(seq "$rounds"); do
    ss_rates+=("$("$client" download "$ss_port" "$target_port" "$bytes" | cut -d' ' -f2)")
    tr_rates+=("$("$client" download "$tr_port" "$target_port" "$bytes" | cut -d' ' -f2)")
  done
  # CPU seconds each client spent per GiB carried: steadier than wall-clock
  # throughput when the machine is shared.
  gib_total=$(echo "$bytes * $rounds / 1073741824" | bc -l)
  ss_cpu=$(echo "($(cpu_ticks "$ss") - $ss_cpu) / $(getconf CLK_TCK) / $gib_total" | bc -l)
  tr_cpu=$(echo "($(cpu_ticks "$tr") - $tr_cpu) / $(getconf CLK_TCK) / $gib_total" | bc -l)
  for _ in $(seq "$rounds"); do
    ss_setups+=("$("$client" setup "$ss_port" "$target_port" "$requests" | cut -d' ' -f2)")
    tr_setups+=("$("$client" setup "$tr_port" "$target_port" "$requests" | cut -d' ' -f2)")
  done
  ss_rate=$(printf '%s\n' "${ss_rates[@]}" | best)
  tr_rate=$(printf '%s\n' "${tr_rates[@]}" | best)
  ss_setup=$(printf '%s\n' "${ss_setups[@]}" | best)
  tr_setup=$(printf '%s\n' "${tr_setups[@]}" | best)
  ss_rss=$(peak_kib "$ss")
  tr_rss=$(peak_kib "$tr")
  printf '%-14s %9.1f %9.1f %6.2f %9.1f %9.1f %6.2f %9d %9d %6.2f %8.2f %8.2f %6.2f\n' "$cipher" \
    "$ss_rate" "$tr_rate" "$(echo "$tr_rate / $ss_rate" | bc -l)" \
    "$ss_setup" "$tr_setup" "$(echo "$tr_setup / $ss_setup" | bc -l)" \
    "$ss_rss" "$tr_rss" "$(echo "$tr_rss / $ss_rss" | bc -l)" \
    "$ss_cpu" "$tr_cpu" "$(echo "$tr_cpu / $ss_cpu" | bc -l)"
  kill "$server" "$ss" "$tr"
  wait "$server" "$ss" "$tr" 2>/dev/null || true
done
echo "ratios are tr-ss-local / ss-local. MiB/s: download throughput, conn/s: sequential requests per second"
echo "(higher is better); KiB: peak resident memory, cpu: CPU seconds per GiB downloaded (lower is better)"
