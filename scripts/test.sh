#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test inside a loopback-only
# network namespace; then the non-UI tests again under ASan and UBSan, and a
# short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths below the checkout are hashed relative to it, so a fresh clone in
# another folder still hits the cache.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
ccache --max-size=10G >/dev/null 2>&1 || true

bash scripts/build.sh build
bash scripts/build.sh build-asan -DTIRO_SANITIZE=ON -DTIRO_BUILD_UI=OFF -DCMAKE_BUILD_TYPE=Debug

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0
bash scripts/netns.sh ctest --test-dir build --output-on-failure --timeout 900 -j 2 2>&1 | tee "$logs/plain.log" || status=1
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  bash scripts/netns.sh ctest --test-dir build-asan --output-on-failure --timeout 900 -j 2 -L core 2>&1 | tee "$logs/asan.log" || status=1
bash scripts/netns.sh bash scripts/fuzz.sh || status=1

# One closing line for both test runs.
passed=0
failed=0
for log in "$logs"/plain.log "$logs"/asan.log; do
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1 || true)
  if [ -z "$line" ]; then
    status=1
    continue
  fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
done
[ "$failed" -eq 0 ] || status=1
echo "$passed passed, $failed failed"
exit $status
