#!/usr/bin/env bash
# Download throughput through the proxy against ss-local alone.
#   bash scripts/netns.sh bash bench/proxy/throughput.sh
# Each round downloads BENCH_BYTES (default 256 MiB) from a loopback HTTP
# server
#   (a) through ss-local directly (SOCKS5),
#   (b) through our listener via HTTP CONNECT and via SOCKS5 (both then
#       through the same ss-local),
# the order turned around every round, so that load from elsewhere falls on
# reference and ours alike. Printed: the median of the per-round ratios b/a,
# and the CPU seconds per GiB each process spent on its own downloads (from
# /proc/PID/schedstat), the steady figure when the wall clock moves.
# BUILD_DIR, BENCH_ROUNDS (7), BENCH_CIPHER (aes-256-cfb) may be set.
source "$(dirname "$0")/common.sh"
size=${BENCH_BYTES:-268435456}
rounds=${BENCH_ROUNDS:-7}

"$bench_bin/bench_loopback_server" http $HTTP_PORT & pids+=($!)
start_peers
wait_port $HTTP_PORT

url=http://127.0.0.1:$HTTP_PORT/bytes/$size
speed() {
  local result
  result=$(curl -sS -o /dev/null -w '%{size_download} %{speed_download}' "$@" "$url")
  if [ "${result%% *}" != "$size" ]; then
    echo "short download: ${result%% *} of $size bytes ($*)" >&2
    exit 1
  fi
  echo "${result##* }"
}

# One download; leaves its speed in $rate and the CPU seconds ss-local and
# the listener spent meanwhile in $local_spent and $proxy_spent.
measure() {
  local local_before proxy_before
  local_before=$(cpu_seconds "$SS_LOCAL_PID") proxy_before=$(cpu_seconds "$PROXY_PID")
  rate=$(speed "$@")
  local_spent=$(echo "$(cpu_seconds "$SS_LOCAL_PID") - $local_before" | bc -l)
  proxy_spent=$(echo "$(cpu_seconds "$PROXY_PID") - $proxy_before" | bc -l)
}

connect_ratios=() socks_ratios=() direct=() connect=() socks=()
local_cpu=0 proxy_cpu=0
for round in $(seq "$rounds"); do
  kinds="direct connect socks"
  [ $((round % 2)) = 0 ] && kinds="socks connect direct"
  for kind in $kinds; do
    case $kind in
      direct)
        measure --socks5-hostname 127.0.0.1:$SS_LOCAL_PORT
        d=$rate local_cpu=$(echo "$local_cpu + $local_spent" | bc -l) ;;
      connect)
        measure -p -x http://127.0.0.1:$PROXY_PORT
        c=$rate proxy_cpu=$(echo "$proxy_cpu + $proxy_spent" | bc -l) ;;
      socks)
        measure --socks5-hostname 127.0.0.1:$PROXY_PORT
        s=$rate proxy_cpu=$(echo "$proxy_cpu + $proxy_spent" | bc -l) ;;
    esac
  done
  direct+=("$d") connect+=("$c") socks+=("$s")
  connect_ratios+=("$(echo "$c / $d" | bc -l)") socks_ratios+=("$(echo "$s / $d" | bc -l)")
  printf 'round %d: ss-local %.1f MiB/s, CONNECT %.1f MiB/s, SOCKS5 %.1f MiB/s\n' "$round" \
    "$(echo "$d / 1048576" | bc -l)" "$(echo "$c / 1048576" | bc -l)" "$(echo "$s / 1048576" | bc -l)" >&2
done
awk -v a="$(printf '%s\n' "${direct[@]}" | median)" \
  -v c="$(printf '%s\n' "${connect[@]}" | median)" -v s="$(printf '%s\n' "${socks[@]}" | median)" \
  -v cr="$(printf '%s\n' "${connect_ratios[@]}" | median)" -v sr="$(printf '%s\n' "${socks_ratios[@]}" | median)" \
  -v lc="$local_cpu" -v pc="$proxy_cpu" -v size="$size" -v rounds="$rounds" -v cipher="$cipher" 'BEGIN {
  gib = size * rounds / 1073741824
  printf "download %d bytes, %d alternating rounds, cipher %s\n", size, rounds, cipher
  printf "(a) ss-local directly (SOCKS5):  %8.1f MiB/s\n", a / 1048576
  printf "(b) our listener, HTTP CONNECT:  %8.1f MiB/s  ratio b/a %.3f (goal >= 0.90)\n", c / 1048576, cr
  printf "(b) our listener, SOCKS5:        %8.1f MiB/s  ratio b/a %.3f (goal >= 0.90)\n", s / 1048576, sr
  printf "CPU seconds per GiB: ss-local on its own downloads %.3f, our listener on its own %.3f (ratio %.2f)\n",
    lc / gib, pc / (2 * gib), (pc / (2 * gib)) / (lc / gib)
  print "MiB/s are medians of the rounds, ratios the median of the per-round ratios"
}'
