#!/usr/bin/env bash
# Many simultaneous tunnels through the proxy.
#   bash scripts/netns.sh bash bench/proxy/tunnels.sh
# Opens BENCH_TUNNELS (default 1000) HTTP CONNECT tunnels at once through our
# listener (and ss-local/ss-server behind it) to a loopback echo server, moves
# BENCH_TUNNEL_BYTES (16 KiB) each way on every one, and prints the errors,
# the listener's peak RSS and its RSS per idle tunnel.
source "$(dirname "$0")/common.sh"
count=${BENCH_TUNNELS:-1000}
bytes=${BENCH_TUNNEL_BYTES:-16384}

"$bench_bin/bench_loopback_server" echo $ECHO_PORT & pids+=($!)
start_peers
wait_port $ECHO_PORT

"$bench_bin/bench_tunnels" $PROXY_PORT $ECHO_PORT "$count" "$PROXY_PID" "$bytes"
