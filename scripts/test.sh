#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test inside a loopback-only
# network namespace; then the non-UI tests again under ASan and UBSan.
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

status=0
bash scripts/netns.sh ctest --test-dir build --output-on-failure -j 2 || status=1
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  bash scripts/netns.sh ctest --test-dir build-asan --output-on-failure -j 2 -L core || status=1
bash scripts/netns.sh bash scripts/fuzz.sh || status=1
exit $status
