# Shared by the proxy benchmarks: build, start the loopback peers, clean up.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source bench/measure.sh
if [ "${TIRO_IN_NETNS:-}" != 1 ]; then
  echo "run through scripts/netns.sh (loopback only)" >&2
  exit 2
fi
build=${BUILD_DIR:-build}
cmake --build "$build" --target tiroctl bench_loopback_server bench_tunnels >/dev/null
tiroctl=$build/tiroctl/tiroctl
bench_bin=$build/bench/proxy
cipher=${BENCH_CIPHER:-aes-256-cfb}

# A fresh namespace: these ports are free.
HTTP_PORT=18080
ECHO_PORT=18081
SS_SERVER_PORT=18388
SS_LOCAL_PORT=18389
PROXY_PORT=18390

export HOME=$(mktemp -d)
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$HOME"
}
trap cleanup EXIT

wait_port() {
  for _ in $(seq 200); do
    (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nothing listens on $1" >&2
  return 1
}

start_peers() {
  ulimit -n "$(ulimit -Hn)"
  ss-server -s 127.0.0.1 -p $SS_SERVER_PORT -k bench -m "$cipher" >/dev/null 2>&1 & pids+=($!)
  ss-local -s 127.0.0.1 -p $SS_SERVER_PORT -l $SS_LOCAL_PORT -k bench -m "$cipher" >/dev/null 2>&1 & pids+=($!)
  "$tiroctl" proxy --listen $PROXY_PORT --upstream 127.0.0.1:$SS_LOCAL_PORT >/dev/null 2>&1 & pids+=($!)
  PROXY_PID=$!
  SS_LOCAL_PID=${pids[1]}
  wait_port $SS_SERVER_PORT
  wait_port $SS_LOCAL_PORT
  wait_port $PROXY_PORT
}
