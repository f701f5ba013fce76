#!/usr/bin/env bash
# tr-ss-local against Debian's ss-local, both talking to the same ss-server
# and the same loopback HTTP target, driven by the same client:
#   - download of 1 GiB per cipher (best of ROUNDS runs, default 2)
#   - connection setup rate: 1,000 sequential small requests
#   - peak resident memory (VmHWM) of each client process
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
tr_local=$(find "$build/ssr-local" -maxdepth 1 -name tr-ss-local -type f)
target=$(find "$build/tests/ssr-local" -maxdepth 1 -name ssr_http_target -type f)
client=$(find "$build/bench/ssr-local" -maxdepth 1 -name ssr_bench_client -type f)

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
best() { sort -g | tail -n1; }

"$target" "$target_port" >/dev/null 2>&1 &
pids+=($!)
wait_port "$target_port"

printf '%-14s %10s %10s %7s %10s %10s %7s %9s %9s %7s\n' cipher "ss MiB/s" "tr MiB/s" ratio \
  "ss conn/s" "tr conn/s" ratio "ss KiB" "tr KiB" ratio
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

  ss_rates=() tr_rates=()
  for _ in $(seq "$rounds"); do
    ss_rates+=("$("$client" download "$ss_port" "$target_port" "$bytes" | cut -d' ' -f2)")
    tr_rates+=("$("$client" download "$tr_port" "$target_port" "$bytes" | cut -d' ' -f2)")
  done
  ss_rate=$(printf '%s\n' "${ss_rates[@]}" | best)
  tr_rate=$(printf '%s\n' "${tr_rates[@]}" | best)
  ss_setup=$("$client" setup "$ss_port" "$target_port" "$requests" | cut -d' ' -f2)
  tr_setup=$("$client" setup "$tr_port" "$target_port" "$requests" | cut -d' ' -f2)
  ss_rss=$(peak_kib "$ss")
  tr_rss=$(peak_kib "$tr")
  printf '%-14s %10.1f %10.1f %7.2f %10.1f %10.1f %7.2f %9d %9d %7.2f\n' "$cipher" "$ss_rate" "$tr_rate" \
    "$(echo "$tr_rate / $ss_rate" | bc -l)" "$ss_setup" "$tr_setup" "$(echo "$tr_setup / $ss_setup" | bc -l)" \
    "$ss_rss" "$tr_rss" "$(echo "$tr_rss / $ss_rss" | bc -l)"
  kill "$server" "$ss" "$tr"
  wait "$server" "$ss" "$tr" 2>/dev/null || true
done
echo "ratios are tr-ss-local / ss-local; throughput and setup: higher is better, memory: lower is better"
