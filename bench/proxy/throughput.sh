#!/usr/bin/env bash
# Download throughput through the proxy against ss-local alone.
#   bash scripts/netns.sh bash bench/proxy/throughput.sh
# Each round downloads BENCH_BYTES (default 1 GiB) from a loopback HTTP server
#   (a) through ss-local directly (SOCKS5),
#   (b) through our listener via HTTP CONNECT and via SOCKS5 (both then
#       through the same ss-local),
# and the medians give the ratios b/a. BUILD_DIR, BENCH_ROUNDS (3),
# BENCH_CIPHER (aes-256-cfb) may be set.
source "$(dirname "$0")/common.sh"
size=${BENCH_BYTES:-1073741824}
rounds=${BENCH_ROUNDS:-3}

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
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

direct=() connect=() socks=()
for round in $(seq "$rounds"); do
  direct+=("$(speed --socks5-hostname 127.0.0.1:$SS_LOCAL_PORT)")
  connect+=("$(speed -p -x http://127.0.0.1:$PROXY_PORT)")
  socks+=("$(speed --socks5-hostname 127.0.0.1:$PROXY_PORT)")
  echo "round $round: ss-local ${direct[-1]} B/s, CONNECT ${connect[-1]} B/s, SOCKS5 ${socks[-1]} B/s" >&2
done
a=$(median "${direct[@]}")
b1=$(median "${connect[@]}")
b2=$(median "${socks[@]}")
# Our listener carried 2 downloads per round, ss-local 3.
proxy_cpu=$(cpu_seconds "$PROXY_PID")
local_cpu=$(cpu_seconds "$SS_LOCAL_PID")
awk -v p="$proxy_cpu" -v l="$local_cpu" -v size="$size" -v rounds="$rounds" 'BEGIN {
  gib = size / 1073741824
  printf "CPU seconds per GiB moved: ss-local %.2f, our listener %.2f\n", l / (3 * rounds * gib), p / (2 * rounds * gib)
}'
awk -v a="$a" -v c="$b1" -v s="$b2" -v size="$size" -v rounds="$rounds" -v cipher="$cipher" 'BEGIN {
  printf "download %d bytes, %d rounds (median), cipher %s\n", size, rounds, cipher
  printf "(a) ss-local directly (SOCKS5):  %8.1f MiB/s\n", a / 1048576
  printf "(b) our listener, HTTP CONNECT:  %8.1f MiB/s  ratio b/a %.3f (goal >= 0.90)\n", c / 1048576, c / a
  printf "(b) our listener, SOCKS5:        %8.1f MiB/s  ratio b/a %.3f (goal >= 0.90)\n", s / 1048576, s / a
}'
