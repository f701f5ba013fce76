#!/usr/bin/env bash
# Transport benchmark: small POSTs over one HTTP/2 connection to nghttpx,
# ours against h2load on the same URL, one at a time and with 100 in flight.
# ROUNDS short rounds (COUNT requests one at a time, CON_COUNT with 100 in
# flight: runs of a few tenths of a second each), reference and ours taking
# turns with the one to go first alternating, so that load from elsewhere
# falls on both alike. Printed: the median of the per-round ratios of the time
# per request, and the CPU seconds per 1,000 requests of each client (the
# steady figure when the wall clock moves), with their ratio and the median
# of the per-round CPU ratios. Ours counts only its measured requests;
# h2load's whole run is counted to the microsecond, less its start-up and
# handshake (CPU and wall), measured with one-request runs.
# Run inside the loopback namespace:
#   bash scripts/netns.sh bash bench/zodevad/transport.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/measure.sh
build=${1:-${BUILD_DIR:-build}}
count=${COUNT:-2000}
con_count=${CON_COUNT:-20000}
rounds=${ROUNDS:-7}
cmake --build "$build" --target zodevad_bench zodevad_bench_backend >/dev/null

work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/ca.key" \
  -out "$work/ca.pem" -days 2 -subj "/CN=bench CA" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/server.key" \
  -out "$work/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > "$work/ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -out "$work/server.pem" -days 2 -extfile "$work/ext" 2>/dev/null
printf '{"extraCaFile":"%s"}\n' "$work/ca.pem" > "$work/config.json"

port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
backend=$(port); front=$(port)
"$build/bench/zodevad/zodevad_bench_backend" "$backend" & pids+=($!)
nghttpx --conf=/dev/null -f"127.0.0.1,$front" -b"127.0.0.1,$backend" --workers=1 --no-ocsp \
  --errorlog-file=/dev/null --accesslog-file=/dev/null "$work/server.key" "$work/server.pem" 2>/dev/null & pids+=($!)
for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$front") 2>/dev/null && break; sleep 0.1; done

url="https://127.0.0.1:$front/api/v1/bench/post"
printf 'id=1&token=0123456789abcdef&name=bench' > "$work/body"

# One h2load run: prints "REQUESTS WALL_SECONDS CPU_SECONDS" like ours. The
# CPU time is the child's user + system time from getrusage, in microseconds
# (bash's time rounds to milliseconds).
h2load_run() {
  local requests=$1 inflight=$2 report
  python3 -c 'import resource, subprocess, sys
def spent():  # a launcher may have left children of its own in the count
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime
before = spent()
subprocess.run(sys.argv[2:], stdout=open(sys.argv[1], "w"), check=False)
print("%.6f" % (spent() - before))' "$work/h2load" timeout 120 h2load -n "$requests" -c1 -m"$inflight" \
    -d "$work/body" -H 'content-type: application/x-www-form-urlencoded' "$url" > "$work/h2time"
  report=$(awk '/^requests:/ {print $8}' "$work/h2load")
  if [ "$report" != "$requests" ]; then
    echo "h2load: $report of $requests requests succeeded" >&2
    exit 1
  fi
  awk -v n="$requests" '/^finished in/ {rate = $4} END {printf "%d %.6f ", n, n / rate}' "$work/h2load"
  cat "$work/h2time"
}
ours_run() {
  TIRO_CONFIG="$work/config.json" timeout 300 "$build/bench/zodevad/zodevad_bench" "$url" "$1" "$2"
}

# h2load's own start-up and TLS handshake, off every run's CPU time, and its
# connect and handshake off its wall time (ours counts neither: it starts its
# clock on an open connection).
for _ in 1 2 3 4 5; do h2load_run 1 1; done > "$work/fixed"
h2load_fixed_wall=$(cut -d' ' -f2 "$work/fixed" | median)
h2load_fixed=$(cut -d' ' -f3 "$work/fixed" | median)

# Per kind (seq, con): per-round ratios of time and CPU, and totals of
# requests and CPU.
declare -A ratios cpu_ratios ref_cpu our_cpu ref_n our_n
for kind in seq con; do
  ratios[$kind]="" cpu_ratios[$kind]="" ref_cpu[$kind]=0 our_cpu[$kind]=0 ref_n[$kind]=0 our_n[$kind]=0
done
for round in $(seq "$rounds"); do
  for kind in seq con; do
    inflight=1 n_run=$count
    [ $kind = con ] && inflight=100 n_run=$con_count
    order="ref ours"
    [ $((round % 2)) = 0 ] && order="ours ref"
    for who in $order; do
      if [ $who = ref ]; then
        read -r n wall cpu < <(h2load_run "$n_run" "$inflight")
        cpu=$(echo "$cpu - $h2load_fixed" | bc -l)
        wall=$(echo "$wall - $h2load_fixed_wall" | bc -l)
        ref_cpu[$kind]=$(echo "${ref_cpu[$kind]} + $cpu" | bc -l)
        ref_n[$kind]=$((${ref_n[$kind]} + n))
        ref_per=$(echo "$wall / $n" | bc -l)
        ref_cpu_per=$(echo "$cpu / $n" | bc -l)
      else
        read -r n wall cpu < <(ours_run "$n_run" "$inflight")
        our_cpu[$kind]=$(echo "${our_cpu[$kind]} + $cpu" | bc -l)
        our_n[$kind]=$((${our_n[$kind]} + n))
        our_per=$(echo "$wall / $n" | bc -l)
        our_cpu_per=$(echo "$cpu / $n" | bc -l)
      fi
    done
    ratio=$(echo "$our_per / $ref_per" | bc -l)
    cpu_ratio=$(echo "$our_cpu_per / $ref_cpu_per" | bc -l)
    ratios[$kind]+="$ratio "
    cpu_ratios[$kind]+="$cpu_ratio "
    printf 'round %d %s: h2load %.1f us/request (CPU %.2f), ours %.1f (CPU %.2f), ratios %.2f (CPU %.2f)\n' \
      "$round" "$kind" "$(echo "$ref_per * 1000000" | bc -l)" "$(echo "$ref_cpu_per * 1000000" | bc -l)" \
      "$(echo "$our_per * 1000000" | bc -l)" "$(echo "$our_cpu_per * 1000000" | bc -l)" "$ratio" "$cpu_ratio" >&2
  done
done

echo "$count (sequential) and $con_count (100 in flight) requests per run, $rounds alternating rounds;" \
  "ratios are ours / h2load (lower is better)"
printf '%-16s %10s %12s %10s %10s %6s %10s\n' kind "time ratio" "" "h2load s/k" "ours s/k" ratio "CPU ratio"
for kind in seq con; do
  label="sequential"
  [ $kind = con ] && label="100 in flight"
  median_ratio=$(printf '%s\n' ${ratios[$kind]} | median)
  ref_k=$(echo "${ref_cpu[$kind]} * 1000 / ${ref_n[$kind]}" | bc -l)
  our_k=$(echo "${our_cpu[$kind]} * 1000 / ${our_n[$kind]}" | bc -l)
  printf '%-16s %10.2f %12s %10.4f %10.4f %6.2f %10.2f\n' "$label" "$median_ratio" "(goal <=1.2)" "$ref_k" "$our_k" \
    "$(echo "$our_k / $ref_k" | bc -l)" "$(printf '%s\n' ${cpu_ratios[$kind]} | median)"
done
echo "time ratio: median of the per-round ratios of the time per request; s/k: CPU seconds per 1,000 requests" \
  "over all rounds, and their ratio; CPU ratio: median of the per-round ratios of CPU per request, the two" \
  "clients of a round having run side by side under the same load"
