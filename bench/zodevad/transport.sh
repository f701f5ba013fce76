#!/usr/bin/env bash
# Transport benchmark: 2,000 small POSTs over one HTTP/2 connection to nghttpx,
# ours against h2load on the same URL in the same run, one at a time and with
# 100 in flight. Run inside the loopback namespace:
#   bash scripts/netns.sh bash bench/zodevad/transport.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-transport}
count=${COUNT:-2000}
cmake --build "$build" --target zodevad_bench zodevad_bench_backend -j2 >/dev/null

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
  --errorlog-file=/dev/null --accesslog-file=/dev/null "$work/server.key" "$work/server.pem" & pids+=($!)
for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$front") 2>/dev/null && break; sleep 0.1; done

url="https://127.0.0.1:$front/api/v1/bench/post"
printf 'id=1&token=0123456789abcdef&name=bench' > "$work/body"

echo "== h2load (reference)"
timeout 120 h2load -n "$count" -c1 -m1 -d "$work/body" -H 'content-type: application/x-www-form-urlencoded' "$url" > "$work/h2seq"
timeout 120 h2load -n "$count" -c1 -m100 -d "$work/body" -H 'content-type: application/x-www-form-urlencoded' "$url" > "$work/h2con"
ref_seq=$(awk '/^finished in/ {print $4}' "$work/h2seq")
ref_con=$(awk '/^finished in/ {print $4}' "$work/h2con")
echo "sequential: $ref_seq req/s; concurrent(100): $ref_con req/s"
grep -E '^requests:' "$work/h2seq" "$work/h2con"

echo "== tiro transport"
TIRO_CONFIG="$work/config.json" timeout 300 "$build/bench/zodevad/zodevad_bench" "$url" "$count" 100 | tee "$work/ours"
our_seq=$(awk '/^sequential:/ {print $(NF-1)}' "$work/ours")
our_con=$(awk '/^concurrent/ {print $(NF-1)}' "$work/ours")

echo "== ratios (per-request time, ours / h2load; goal <= 1.5 sequential)"
python3 - "$ref_seq" "$our_seq" "$ref_con" "$our_con" <<'PY'
import sys
ref_seq, our_seq, ref_con, our_con = map(float, sys.argv[1:])
print(f"sequential: {ref_seq / our_seq:.2f}x")
print(f"concurrent(100): {ref_con / our_con:.2f}x")
PY
